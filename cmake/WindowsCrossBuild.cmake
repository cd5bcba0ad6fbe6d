# With TOOLBOX_WINDOWS on, a Linux build also cross-builds the Windows
# modules and their tests in <build>/windows (toolchain file
# mingw-w64-x86_64.cmake), takes the Windows tests, run under Wine, into its
# own test list, and adds the differential check of both builds' modules.
include(ExternalProject)
set(TOOLBOX_WINDOWS_BUILD_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOOLBOX_WINDOWS_BUILD_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DTOOLBOX_TESTS=${TOOLBOX_TESTS}
    -DTOOLBOX_BENCHMARKS=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

if(NOT TOOLBOX_TESTS)
  return()
endif()

# The Windows build's tests, once it has been built; until then a failing
# stand-in says what is missing.
set(windows_tests ${TOOLBOX_WINDOWS_BUILD_DIR}/tests/CTestTestfile.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/WindowsTests.cmake
  "if(EXISTS \"${windows_tests}\")\n"
  "  include(\"${windows_tests}\")\n"
  "else()\n"
  "  add_test(windows.not_built \"${CMAKE_COMMAND}\" -E false)\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/WindowsTests.cmake)

add_test(NAME windows.differential
  COMMAND ${PROJECT_SOURCE_DIR}/tests/differential.sh
    $<TARGET_FILE:caserunner> ${TOOLBOX_WINDOWS_BUILD_DIR}/bin/caserunner.exe
    ${PROJECT_SOURCE_DIR}/tests/wine-run.sh ${TOOLBOX_WINDOWS_BUILD_DIR}/wineprefix
    ${CMAKE_BINARY_DIR}/differential)
