# With TOOLBOX_WINDOWS on, a Linux build also cross-builds the Windows
# modules and their tests in <build>/windows (toolchain file
# mingw-w64-x86_64.cmake); tests/ takes the Windows tests, run under Wine,
# into this build's test list, with the differential check of both builds.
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
