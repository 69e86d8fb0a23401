// A VSScript library that gives no API, as a real one does when its Python cannot import the
// vapoursynth module. The entry has the interface's exact type: a call through a pointer of another
// function type is undefined (and the sanitizer build reports it).
#include "vsabi/VapourSynth4.h"

extern "C" __attribute__((visibility("default"))) const VSSCRIPTAPI* VS_CC getVSScriptAPI(int)
{
    return nullptr;
}
