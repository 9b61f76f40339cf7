# The DLLs the Windows programs need at run time, copied beside them into the build tree's bin/ when
# configuring, so that the programs and the test programs start from there (under Wine too), and
# installed with them. With MinGW: the C++ runtime. With the window: the Qt libraries and the plugins
# it loads (the platform, the native style, SVG images and icons). The offscreen platform and Qt Test
# serve the widget tests only and are not installed.
include_guard(GLOBAL)

set(zemra_runtime_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

function(zemra_runtime_file file subdir install)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Runtime file not found: ${file}")
  endif()
  file(COPY "${file}" DESTINATION "${zemra_runtime_dir}/${subdir}")
  if(install)
    install(FILES "${file}" DESTINATION "${ZEMRA_INSTALL_BINDIR}/${subdir}" COMPONENT runtime)
  endif()
endfunction()

function(zemra_runtime_target target subdir install)
  foreach(property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION)
    get_target_property(file ${target} ${property})
    if(file)
      zemra_runtime_file("${file}" "${subdir}" ${install})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No DLL for ${target}")
endfunction()

if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${file}" file)
    zemra_runtime_file("${file}" "" ON)
  endforeach()
endif()

if(ZEMRA_GUI)
  foreach(target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::Charts)
    zemra_runtime_target(${target} "" ON)
  endforeach()
  zemra_runtime_target(Qt6::QWindowsIntegrationPlugin platforms ON)
  zemra_runtime_target(Qt6::QWindowsVistaStylePlugin styles ON)
  zemra_runtime_target(Qt6::QSvgPlugin imageformats ON)
  zemra_runtime_target(Qt6::QSvgIconPlugin iconengines ON)
  if(ZEMRA_BUILD_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    zemra_runtime_target(Qt6::Test "" OFF)
    zemra_runtime_target(Qt6::QOffscreenIntegrationPlugin platforms OFF)
  endif()
endif()

# Test programs built outside bin/ find the DLLs there when run under Wine.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPATH=${zemra_runtime_dir}" ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
