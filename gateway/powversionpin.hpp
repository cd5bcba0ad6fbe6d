// Binds the modules' calls of pow to its oldest glibc symbol version. On
// x86-64 glibc the default pow carries a version newer than older
// distributions provide; GLIBC_2.2.5 is the same function, so modules that
// bind to it load everywhere. A binary concern of the module files: module
// sources include this, kernels do not.
#ifndef TOOLBOX_POWVERSIONPIN_HPP
#define TOOLBOX_POWVERSIONPIN_HPP

#include <math.h>

#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver pow,pow@GLIBC_2.2.5");
#endif

#endif
