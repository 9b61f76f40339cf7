# CLI11, the command-line tools' argument parser, as the target CLI11::CLI11. Header-only, so every
# build takes the same headers: the package's own configuration where the build finds one (Debian's
# libcli11-dev natively, vcpkg or Conan with MSVC), otherwise the headers themselves.
#
# A cross build's find root holds only the target's sysroot and the Qt prefix, which hides the build
# machine's /usr/include/CLI. Its include directory must not be handed to the cross compiler either:
# the build machine's C library headers sit beside it. So the CLI folder alone is copied into the
# build tree, and the target names that copy.
include_guard(GLOBAL)

find_package(CLI11 2.1 CONFIG QUIET GLOBAL)
if(NOT TARGET CLI11::CLI11)
  find_path(ZEMRA_CLI11_INCLUDE_DIR CLI/CLI.hpp DOC "The folder that holds CLI/CLI.hpp")
  set(include_dir ${ZEMRA_CLI11_INCLUDE_DIR})
  if(NOT include_dir AND CMAKE_CROSSCOMPILING)
    find_path(ZEMRA_CLI11_HOST_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH
              DOC "The build machine's folder that holds CLI/CLI.hpp, copied for a cross build")
    if(ZEMRA_CLI11_HOST_INCLUDE_DIR)
      set(include_dir ${CMAKE_BINARY_DIR}/cli11/include)
      file(COPY ${ZEMRA_CLI11_HOST_INCLUDE_DIR}/CLI DESTINATION ${include_dir})
    endif()
  endif()
  if(NOT include_dir)
    message(FATAL_ERROR "CLI11 was not found: install libcli11-dev (scripts/setup.sh does), or set "
                        "ZEMRA_CLI11_INCLUDE_DIR to the folder that holds CLI/CLI.hpp")
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endif()
