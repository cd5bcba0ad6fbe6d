# With TOOLBOX_SANITIZERS on, a Linux build also builds this tree once more
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer, in
# <build>/sanitize: the stand-in runtime, the modules, the kernel and module
# tests and the fuzzers (fuzz/). tests/ takes its tests (sanitize.*, and
# fuzz.<module>) into this build's test list.
include(ExternalProject)
find_program(TOOLBOX_CLANG clang-14 REQUIRED)
find_program(TOOLBOX_CLANGXX clang++-14 REQUIRED)
set(TOOLBOX_SANITIZER_BUILD_DIR ${CMAKE_BINARY_DIR}/sanitize)
ExternalProject_Add(sanitize
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOOLBOX_SANITIZER_BUILD_DIR}
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=${TOOLBOX_CLANG}
    -DCMAKE_CXX_COMPILER=${TOOLBOX_CLANGXX}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DTOOLBOX_SANITIZE=ON
    -DTOOLBOX_FUZZ_TOTAL_SECONDS=${TOOLBOX_FUZZ_TOTAL_SECONDS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
