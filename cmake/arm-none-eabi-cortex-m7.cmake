# Compiles the C library for a Cortex-M7 with its double-precision FPU
# (FPv5-D16, hard-float calls) with Debian's gcc-arm-none-eabi and newlib:
#   cmake -S . -B build-cortex-m7 -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi-cortex-m7.cmake -DTOOLBOX_MEX=OFF
# Bare metal: programs are linked (with newlib's nosys stubs), not run.
# Each function in its own section, so that a firmware's --gc-sections
# keeps only the calls it makes.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

find_program(CMAKE_C_COMPILER NAMES arm-none-eabi-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES arm-none-eabi-g++ REQUIRED)

set(TOOLBOX_CORTEXM_FLAGS "-mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${TOOLBOX_CORTEXM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TOOLBOX_CORTEXM_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TOOLBOX_CORTEXM_FLAGS}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
