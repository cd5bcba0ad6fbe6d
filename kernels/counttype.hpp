// The platform count type: how gateways hold count arguments and kernels
// receive them. It matches the size type of the matrix-creation call each
// build uses, so result sizes computed from counts pass straight through:
// signed 32-bit on Windows, size_t elsewhere (64-bit on the Linux modules'
// platforms; the C library's 32-bit targets count in their own width).
#ifndef TOOLBOX_COUNTTYPE_HPP
#define TOOLBOX_COUNTTYPE_HPP

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
typedef int32_t count_t;
#else
typedef size_t count_t;
#endif

#endif
