# With TOOLBOX_ARM on, a Linux build also cross-builds the C library with
# its tests: for aarch64 Linux in <build>/aarch64 (toolchain file
# aarch64-linux-gnu.cmake), whose tests run under qemu-user, and for a
# Cortex-M7 with its double-precision FPU in <build>/cortex-m7
# (arm-none-eabi-cortex-m7.cmake), where the archive is checked and a
# firmware image linked. tests/ takes their tests into this build's list,
# with the aarch64 library on the differential cases of this build's
# modules (tests/clib).
include(ExternalProject)
set(TOOLBOX_AARCH64_BUILD_DIR ${CMAKE_BINARY_DIR}/aarch64)
set(TOOLBOX_CORTEXM_BUILD_DIR ${CMAKE_BINARY_DIR}/cortex-m7)
# How this build runs the aarch64 programs (the toolchain file sets the
# same for the aarch64 build's own tests).
set(TOOLBOX_AARCH64_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

foreach(target IN ITEMS aarch64 cortex-m7)
  if(target STREQUAL aarch64)
    set(build_dir ${TOOLBOX_AARCH64_BUILD_DIR})
    set(toolchain aarch64-linux-gnu.cmake)
  else()
    set(build_dir ${TOOLBOX_CORTEXM_BUILD_DIR})
    set(toolchain arm-none-eabi-cortex-m7.cmake)
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${build_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DTOOLBOX_MEX=OFF
      -DTOOLBOX_TESTS=${TOOLBOX_TESTS}
      -DTOOLBOX_BENCHMARKS=OFF
      -DTOOLBOX_TEST_PREFIX=${target}.
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endforeach()
