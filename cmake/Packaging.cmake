# What an installation holds, and the installers CPack makes of it: NSIS on Windows, a Debian package
# elsewhere. The stand-in analyzer driver is built beside the programs, which load it from there, and
# is never installed: an installed program must only ever find the real driver.
include_guard(GLOBAL)

set(zemra_programs zemra-s2p zemra-apply zemra-measure zemra-match)
if(ZEMRA_GUI)
  list(APPEND zemra_programs zemra-pxi)
endif()
install(TARGETS ${zemra_programs} RUNTIME DESTINATION ${ZEMRA_INSTALL_BINDIR} COMPONENT runtime)
if(ZEMRA_GUI AND NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/zemra-pxi.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/zemra-pxi.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
endif()
# Whatever is added later: an installation that holds the stand-in fails.
install(CODE "
  file(GLOB_RECURSE standin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*VexoNA*\")
  if(standin)
    message(FATAL_ERROR \"The stand-in analyzer driver must not be installed: \${standin}\")
  endif()" COMPONENT runtime)

set(CPACK_PACKAGE_NAME zemra-pxi)
set(CPACK_PACKAGE_VENDOR "${ZEMRA_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Matching circuits for a PXI vector network analyzer")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zemra PXI")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Zemra PXI")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_FILE_NAME "zemra-pxi-${PROJECT_VERSION}-setup-x64")
  # Debian's NSIS makes 32-bit installers unless told; a 64-bit one installs into the 64-bit
  # Program Files folder, and runs where only 64-bit programs do.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME "Zemra PXI")
  set(CPACK_NSIS_DISPLAY_NAME "Zemra PXI ${PROJECT_VERSION}")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/zemra-pxi.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/zemra-pxi.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME zemra-pxi.exe)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_PACKAGE_EXECUTABLES zemra-pxi "Zemra PXI")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  # Where the program folder can be written (run as administrator), the window keeps its settings
  # there; they go with the program. Settings in the user's folder stay.
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
      "Delete '$INSTDIR\\\\Zemra_PXI.ini'\nDelete '$INSTDIR\\\\Zemra_PXI_Response.ini'")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEMRA_PUBLISHER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window's platform plugins, which no library links.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
