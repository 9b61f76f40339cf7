# zemra_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT] [TIMEOUT <seconds>])
#
# Builds one GoogleTest program and registers each of its tests with CTest. QT marks a test program
# that creates widgets: it gets the main() of tests/support/QtTestMain.cpp, runs on the offscreen
# platform, and a Qt warning fails the test that caused it. Every test program can include the shared
# helpers in tests/support (temporary directories, file bytes, locale switching).
include_guard(GLOBAL)

find_package(GTest REQUIRED)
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
