// Memory for a module whose kernels use the C++ standard containers (the
// fits, over Eigen), and what happens when it runs out. Modules are linked
// by the C driver, without the C++ runtime, so that they need no C++
// library of the host and no newer C library than the others; compiled
// without exceptions, such a module takes the little of the runtime its
// kernels reach from here: operator new over malloc, and the containers'
// reports of a failed allocation. A failed allocation inside
// withinMemory(work) leaves the work at once, as if it had ended there;
// whatever it had allocated is abandoned, never freed, since containers
// may be halfway through a change then. Where the build has exceptions
// (Octave's mkoctfile, the Python extension) the host's runtime is used,
// and withinMemory catches its bad_alloc. Parts of a fit that run on
// threads of their own (parallel.hpp) each run within a boundary of their
// own once guardParts has been called.
#ifndef TOOLBOX_CXXRUNTIME_HPP
#define TOOLBOX_CXXRUNTIME_HPP

#include "mex.h"
#include "parallel.hpp"

#include <new>
#include <setjmp.h>
#include <stddef.h>
#include <stdexcept>
#include <stdlib.h>

#if !defined(__cpp_exceptions)
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif
#endif

namespace gateway {

#if defined(__cpp_exceptions)

template <class Work>
bool withinMemory(Work &&work)
{
    try {
        work();
        return true;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    return false;
}

#else

// Each thread's innermost withinMemory, which a failed allocation leaves.
#if defined(_WIN32)
inline DWORD boundaryKey()
{
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static DWORD key;
    InitOnceExecuteOnce(
        &once, [](PINIT_ONCE, PVOID, PVOID *) -> BOOL { return (key = TlsAlloc()) != TLS_OUT_OF_INDEXES; }, nullptr,
        nullptr);
    return key;
}
inline jmp_buf *boundary()
{
    return static_cast<jmp_buf *>(TlsGetValue(boundaryKey()));
}
inline void setBoundary(jmp_buf *b)
{
    TlsSetValue(boundaryKey(), b);
}
#else
inline pthread_key_t boundaryKey()
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    static pthread_key_t key;
    pthread_once(&once, [] { pthread_key_create(&key, nullptr); });
    return key;
}
inline jmp_buf *boundary()
{
    return static_cast<jmp_buf *>(pthread_getspecific(boundaryKey()));
}
inline void setBoundary(jmp_buf *b)
{
    pthread_setspecific(boundaryKey(), b);
}
#endif

[[noreturn]] inline void allocationFailed()
{
    if (jmp_buf *b = boundary()) longjmp(*b, 1);
    mexErrMsgIdAndTxt("MyToolbox:fit:memory", "The fit needs more memory than this machine gives.");
    abort();
}

// work must hold no object whose destructor matters beyond memory: after
// a failed allocation nothing of it is destroyed.
template <class Work>
bool withinMemory(Work &&work)
{
    jmp_buf frame;
    jmp_buf *const outer = boundary();
    setBoundary(&frame);
    const bool failed = setjmp(frame) != 0;
    if (!failed) work();
    setBoundary(outer);
    return !failed;
}

#endif

// A failed allocation of a part is raised again on the fit's thread once
// every part has ended, as if it had happened there.
inline void guardParts()
{
    parallel::partGuard = {[](void (*part)(void *), void *context) { return withinMemory([&] { part(context); }); },
                           [] {
#if defined(__cpp_exceptions)
                               throw std::bad_alloc();
#else
                               allocationFailed();
#endif
                           }};
}

} // namespace gateway

#if !defined(__cpp_exceptions)

// The runtime's allocation functions, local to the module like every other
// symbol of it (the export rules).
void *operator new(size_t bytes)
{
    void *p = malloc(bytes ? bytes : 1);
    if (!p) gateway::allocationFailed();
    return p;
}
void *operator new[](size_t bytes)
{
    return operator new(bytes);
}
void operator delete(void *p) noexcept
{
    free(p);
}
void operator delete[](void *p) noexcept
{
    free(p);
}
void operator delete(void *p, size_t) noexcept
{
    free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    free(p);
}

// What the containers call where the runtime would throw: every one of
// them a request that cannot be met.
namespace std {
void __throw_bad_alloc()
{
    gateway::allocationFailed();
}
void __throw_bad_array_new_length()
{
    gateway::allocationFailed();
}
void __throw_length_error(const char *)
{
    gateway::allocationFailed();
}
// Calling an empty std::function: the kernels never do.
void __throw_bad_function_call()
{
    abort();
}
} // namespace std

extern "C" void __cxa_pure_virtual()
{
    abort();
}

#endif

#endif
