# Run by `cmake --install`: writes the menu entry with the installed program's path and installs it,
# then, for an install straight into its prefix (no DESTDIR, where a package's own scripts do it),
# brings the desktop's caches up to date so that the menu and the MIME type work at once. Set by the
# install rule in CMakeLists.txt:
#   FIELDLOOM_ENTRY_TEMPLATE  fieldloom.desktop.in
#   FIELDLOOM_ENTRY_FILE      where to write the entry before installing it
#   FIELDLOOM_BINDIR          the bin folder under the prefix
#   FIELDLOOM_DATADIR         the share folder under the prefix
if(IS_ABSOLUTE "${FIELDLOOM_BINDIR}")
  set(FIELDLOOM_BINARY "${FIELDLOOM_BINDIR}/fieldloom")
else()
  set(FIELDLOOM_BINARY "${CMAKE_INSTALL_PREFIX}/${FIELDLOOM_BINDIR}/fieldloom")
endif()
configure_file("${FIELDLOOM_ENTRY_TEMPLATE}" "${FIELDLOOM_ENTRY_FILE}" @ONLY)
set(share "${CMAKE_INSTALL_PREFIX}/${FIELDLOOM_DATADIR}")
file(INSTALL DESTINATION "${share}/applications" TYPE FILE FILES "${FIELDLOOM_ENTRY_FILE}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  find_program(update_desktop update-desktop-database)
  if(update_mime)
    execute_process(COMMAND "${update_mime}" "${share}/mime" RESULT_VARIABLE failed OUTPUT_QUIET)
  endif()
  if(NOT update_mime OR failed)
    message(NOTICE "The MIME type of .ivtc files is known once `update-mime-database ${share}/mime` has run "
      "(shared-mime-info)")
  endif()
  if(update_desktop)
    execute_process(COMMAND "${update_desktop}" "${share}/applications" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
