# Cross-compiles the C library for aarch64 Linux with Debian's
# gcc-aarch64-linux-gnu; its test programs run under qemu-user:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DTOOLBOX_MEX=OFF
# GCC contracts a*b + c to a fused multiply-add by default on aarch64; the
# project's -ffp-contract=off (CMakeLists.txt) keeps every operation
# rounded on its own, as on x86-64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TOOLBOX_AARCH64_TRIPLET aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${TOOLBOX_AARCH64_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOOLBOX_AARCH64_TRIPLET}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLBOX_AARCH64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TOOLBOX_AARCH64_TRIPLET})
