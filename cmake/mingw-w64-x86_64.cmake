# Cross-builds for 64-bit Windows with MinGW-w64 (posix threads, for std::thread and std::mutex).
# Test programs and gtest discovery run under Wine.
#   cmake -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZEMRA_GUI=OFF
# With the window, name a Qt built for MinGW and the host's Qt tools:
#   ... -DCMAKE_PREFIX_PATH=/path/to/qt6-mingw -DQT_HOST_PATH=/usr
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# The Qt prefix joins the find root: a root of the sysroot alone would hide it.
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs with a fixed address layout: randomised, its loader's heap may cover the shared user
# data's fixed address, and the program dies at its start (scripts/windows-check.sh says more).
find_program(ZEMRA_WINE NAMES wine64 wine)
find_program(ZEMRA_SETARCH NAMES setarch)
if(ZEMRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMRA_WINE})
  if(ZEMRA_SETARCH)
    execute_process(COMMAND ${ZEMRA_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
                    RESULT_VARIABLE zemra_setarch_result OUTPUT_QUIET ERROR_QUIET)
    if(zemra_setarch_result EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMRA_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R ${ZEMRA_WINE})
    endif()
  endif()
endif()
