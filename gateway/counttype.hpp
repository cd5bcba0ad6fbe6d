// The platform count type: how gateways hold count arguments and kernels
// receive them. It matches the size type of the matrix-creation call each
// build uses, so result sizes computed from counts pass straight through.
#ifndef TOOLBOX_COUNTTYPE_HPP
#define TOOLBOX_COUNTTYPE_HPP

#include <stdint.h>

#ifdef _WIN32
typedef int32_t count_t;
#else
typedef uint64_t count_t;
#endif

#endif
