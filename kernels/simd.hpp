// Lanes of doubles for the hysteresis kernels. A kernel body is written once
// over a lane type V: double, Pair (two doubles: SSE2, on every x86-64) or
// Quad (four doubles: AVX2, taken when the processor has it). Each lane does
// exactly what the scalar code does, in the same order: +, -, * and / round
// every lane on its own, a comparison is true or false per lane as in C
// (false whenever NaN takes part), and m ? a : b takes a or b per lane,
// each formed in full, unchanged. Nothing is fused, so every path gives
// the same bits.
#ifndef TOOLBOX_SIMD_HPP
#define TOOLBOX_SIMD_HPP

#include "counttype.hpp"

#include <string.h>

#if defined(__GNUC__) && defined(__x86_64__)
#define TOOLBOX_SIMD_X86 1
#include <cpuid.h>
#else
#define TOOLBOX_SIMD_X86 0
#endif

#if defined(__GNUC__)
#define TOOLBOX_LANES inline __attribute__((always_inline))
#else
#define TOOLBOX_LANES inline
#endif

// Lane types pass between always-inlined functions only, never across a
// call, so how a call would pass them does not matter. Functions take them
// by reference; the compiler's warning about returning them without AVX
// (reported for template instances at the end of each file that includes
// this one) is silenced.
#if TOOLBOX_SIMD_X86
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace simd {

// The kernels' code paths, each with its own lane type.
enum class Path { scalar, sse2, avx2 };

#if TOOLBOX_SIMD_X86
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
#endif

template <class V>
constexpr int kWidth = int(sizeof(V) / sizeof(double));

template <class V>
TOOLBOX_LANES V load(const double *p)
{
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
TOOLBOX_LANES void store(double *p, const V &v)
{
    memcpy(p, &v, sizeof v);
}

// Lane i of v.
template <class V>
TOOLBOX_LANES double lane(const V &v, int i)
{
    double x;
    memcpy(&x, reinterpret_cast<const double *>(&v) + i, sizeof x);
    return x;
}

// Per lane: a and not b, for the results of two comparisons.
TOOLBOX_LANES bool andNot(bool a, bool b)
{
    return a && !b;
}

template <class Mask>
TOOLBOX_LANES Mask andNot(const Mask &a, const Mask &b)
{
    return a & ~b;
}

// Whether any lane of the result of comparisons is true (for lanes of
// double, an int).
template <class Mask>
TOOLBOX_LANES bool anyLane(const Mask &m)
{
    const Mask none = Mask{};
    return memcmp(&m, &none, sizeof m) != 0;
}

// Half<V>: the lanes of half the width, down to double.
template <class V>
struct Half {
    typedef double type;
};
#if TOOLBOX_SIMD_X86
template <>
struct Half<Quad> {
    typedef Pair type;
};
#endif

// Step<V>::at(i, args...) for the rows i = 0, W, 2W, ... that fill whole
// lanes of V (W = kWidth<V>), then once with half the lanes if they fill
// them, then Step<double>::at for each row left.
template <template <class> class Step, class V, class... Args>
TOOLBOX_LANES void overRows(count_t n, Args... args)
{
    typedef typename Half<V>::type H;
    count_t i = 0;
    for (; i + kWidth<V> <= n; i += kWidth<V>) Step<V>::at(i, args...);
    if (kWidth < H >> 1 && i + kWidth<H> <= n) {
        Step<H>::at(i, args...);
        i += kWidth<H>;
    }
    for (; i < n; ++i) Step<double>::at(i, args...);
}

#if TOOLBOX_SIMD_X86
// AVX2 needs the processor and the system, which saves the upper halves of
// the registers (XCR0 bits 1 and 2).
inline bool cpuHasAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    unsigned xcr0, xcr0High;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

// Kernel<Quad>::run compiled for AVX2, apart from the baseline code.
template <template <class> class Kernel, class... Args>
__attribute__((target("avx2"), noinline)) void runAvx2(Args... args)
{
    Kernel<Quad>::run(args...);
}
#endif

// The fastest path this processor runs, asked of the processor at every
// call: for callers that keep the answer themselves.
inline Path detectPath()
{
#if TOOLBOX_SIMD_X86
    return cpuHasAvx2() ? Path::avx2 : Path::sse2;
#else
    return Path::scalar;
#endif
}

// The same, the processor asked once.
inline Path fastestPath()
{
#if TOOLBOX_SIMD_X86
    static int found = -1;
    int path = __atomic_load_n(&found, __ATOMIC_RELAXED);
    if (path < 0) {
        path = int(detectPath());
        __atomic_store_n(&found, path, __ATOMIC_RELAXED);
    }
    return Path(path);
#else
    return Path::scalar;
#endif
}

// Runs Kernel<V>::run(args...) with the lane type of a path this processor
// runs (one that detectPath returned, or a slower one); off x86-64 every
// path is the scalar one.
template <template <class> class Kernel, class... Args>
TOOLBOX_LANES void runOn(Path path, Args... args)
{
#if TOOLBOX_SIMD_X86
    if (path == Path::avx2) return runAvx2<Kernel>(args...);
    if (path != Path::scalar) return Kernel<Pair>::run(args...);
#else
    (void)path;
#endif
    Kernel<double>::run(args...);
}

// The same for any path: one the build or the processor lacks gives way
// to the fastest one there is.
template <template <class> class Kernel, class... Args>
inline void run(Path path, Args... args)
{
    if (path > fastestPath()) path = fastestPath();
    runOn<Kernel>(path, args...);
}

} // namespace simd

#endif
