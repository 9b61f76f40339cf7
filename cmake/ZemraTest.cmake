# zemra_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT] [TIMEOUT <seconds>])
#
# Builds one GoogleTest program and registers each of its tests with CTest. QT marks a test program
# that creates widgets: it gets the main() of tests/support/QtTestMain.cpp, runs on the offscreen
# platform, and a Qt warning fails the test that caused it. Every test program can include the shared
# helpers in tests/support (temporary directories, file bytes, locale switching).
#
# A cross build finds no GoogleTest for its target; it builds one from the sources in
# ZEMRA_GTEST_SOURCE_DIR (Debian's googletest package puts them in /usr/src/googletest).
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  set(ZEMRA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # The runtime as a DLL, as the programs and Qt use it.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # Defines the GTest:: targets find_package would.
  add_subdirectory(${ZEMRA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(zemra_add_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE zemra_qt_test_main Qt6::Widgets Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE ZEMRA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
