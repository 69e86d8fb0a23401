// The measuring filters of the plugin (Metrics over fields, FrameComb over whole frames), registered
// by the plugin's entry point beside the IVTC filter.
#pragma once

#include "vsabi/VapourSynth4.h"

namespace Plugin {

void RegisterMetrics(VSPlugin* plugin, const VSPLUGINAPI* vspapi);

} // namespace Plugin
