// Binds the modules' calls of the C library to their oldest glibc symbol
// versions. On x86-64 glibc the default pow and log carry a version newer
// than older distributions provide (2.29), and so do the thread functions
// that moved from libpthread into libc (2.34); GLIBC_2.2.5 is the same
// function in each case, so modules that bind to it load everywhere. A
// binary concern of the module files: module sources include this, kernels
// do not.
#ifndef TOOLBOX_SYMBOLVERSIONS_HPP
#define TOOLBOX_SYMBOLVERSIONS_HPP

#include <math.h>

#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver pow,pow@GLIBC_2.2.5");
__asm__(".symver log,log@GLIBC_2.2.5");
__asm__(".symver pthread_once,pthread_once@GLIBC_2.2.5");
__asm__(".symver pthread_key_create,pthread_key_create@GLIBC_2.2.5");
__asm__(".symver pthread_getspecific,pthread_getspecific@GLIBC_2.2.5");
__asm__(".symver pthread_setspecific,pthread_setspecific@GLIBC_2.2.5");
__asm__(".symver pthread_create,pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.2.5");
#endif

#endif
