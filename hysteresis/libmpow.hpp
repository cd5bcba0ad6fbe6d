// pow for the hysteresis modules. On x86-64 glibc the default pow carries a
// symbol version newer than older distributions provide; the GLIBC_2.2.5
// version is the same function, so modules bind to it and load everywhere.
#ifndef TOOLBOX_LIBMPOW_HPP
#define TOOLBOX_LIBMPOW_HPP

#include <math.h>

#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver pow,pow@GLIBC_2.2.5");
#endif

#endif
