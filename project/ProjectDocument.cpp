#include "project/ProjectDocument.h"
// Placeholder: the document operations.
