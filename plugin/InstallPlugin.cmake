# Run by `cmake --install`: puts the IVTC filter plugin where VapourSynth loads plugins by itself. The
# folder is looked up when installing rather than when configuring, so a VapourSynth installed after
# the build was configured is found. Set by the install rule in CMakeLists.txt:
#   FIELDLOOM_PLUGIN_FILE     the built plugin
#   FIELDLOOM_VS_PLUGIN_DIR   the cache variable: when set, the folder to use
#   FIELDLOOM_PKG_CONFIG      the pkg-config program
set(conf_line FALSE)
if(FIELDLOOM_VS_PLUGIN_DIR)
  set(destination "${FIELDLOOM_VS_PLUGIN_DIR}")
else()
  # VapourSynth autoloads <its libdir>/vapoursynth; its vapoursynth.pc names the libdir.
  set(libdir "")
  if(FIELDLOOM_PKG_CONFIG)
    execute_process(COMMAND "${FIELDLOOM_PKG_CONFIG}" --variable=libdir vapoursynth
      OUTPUT_VARIABLE libdir RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
      set(libdir "")
    endif()
  endif()
  if(libdir AND IS_DIRECTORY "${libdir}")
    set(destination "${libdir}/vapoursynth")
  else()
    if(libdir)
      message(NOTICE "vapoursynth.pc names the libdir ${libdir}, which does not exist: installing the IVTC "
        "filter under the prefix instead")
    endif()
    set(destination "${CMAKE_INSTALL_PREFIX}/lib/vapoursynth")
    set(conf_line TRUE)
  endif()
endif()

file(INSTALL DESTINATION "${destination}" TYPE SHARED_LIBRARY FILES "${FIELDLOOM_PLUGIN_FILE}")
if(conf_line)
  message(NOTICE "VapourSynth was not found by pkg-config, so it does not load the IVTC filter from there by "
    "itself: set this line in vapoursynth.conf ($XDG_CONFIG_HOME/vapoursynth/vapoursynth.conf, else "
    "~/.config/vapoursynth/vapoursynth.conf). VapourSynth reads one UserPluginDir only: when the file has one "
    "already, install with FIELDLOOM_VS_PLUGIN_DIR set to that folder instead of adding a second.")
  message(NOTICE "UserPluginDir=${destination}")
endif()
