// The Metrics filter of the plugin, registered by the plugin's entry point beside the IVTC filter.
#pragma once

#include "vsabi/VapourSynth4.h"

namespace Plugin {

void RegisterMetrics(VSPlugin* plugin, const VSPLUGINAPI* vspapi);

} // namespace Plugin
