// Work split into parts that run side by side on threads of their own: the
// number of parts a call's size is worth on this machine (capped by the
// environment variable CREEP_THREADS), and running them. POSIX threads or
// the Win32 API, so that a module needs no library beyond the C library and
// the system's. The parts compute only: they never call into the host.
// Parts may allocate where the host guards them (partGuard).
#ifndef TOOLBOX_PARALLEL_HPP
#define TOOLBOX_PARALLEL_HPP

#include <stdint.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace parallel {

// More threads than this are never started, however many processors there
// are.
constexpr int32_t kMaxParts = 64;

// The processors this process may run on.
inline int32_t processorCount()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int32_t(info.dwNumberOfProcessors) : 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 && online < INT32_MAX ? int32_t(online) : 1;
#endif
}

// The cap the user set in CREEP_THREADS: a positive integer caps the threads
// of a call; unset or empty, no cap; anything else (0, a negative number,
// text) allows one thread, the safe reading of a cap that was meant.
inline int32_t threadCap()
{
    const char *text = getenv("CREEP_THREADS");
    if (!text || !*text) return kMaxParts;
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 1) return 1;
    return value < kMaxParts ? int32_t(value) : kMaxParts;
}

// How many parts `items` units of work make with at least minimumPerPart in
// each, within the processors and the cap. The environment is read only
// where more than one part would do.
inline int32_t partsFor(int64_t items, int64_t minimumPerPart)
{
    if (minimumPerPart < 1 || items < 2 * minimumPerPart) return 1;
    int64_t parts = items / minimumPerPart;
    const int32_t processors = processorCount();
    if (parts > processors) parts = processors;
    const int32_t cap = threadCap();
    if (parts > cap) parts = cap;
    return parts > 1 ? int32_t(parts) : 1;
}

// Where part `part` of `parts` begins among `items`: the parts as even as
// whole groups of `group` items allow, the last taking the rest.
inline int32_t partBegin(int32_t items, int32_t parts, int32_t part, int32_t group)
{
    if (part >= parts) return items;
    const int64_t begin = int64_t(items) * part / parts;
    return int32_t(begin - begin % group);
}

// How a part that allocates keeps a failed allocation to itself: a module
// without exceptions leaves the failure by a jump, which must not cross
// threads. A host installs a guard whose run calls part(context) and
// returns whether it ran whole, and whose failed raises the failure on the
// calling thread; runParts raises it there once every part has ended.
// Without a guard (the C library, the tests) parts run bare.
struct PartGuard {
    bool (*run)(void (*part)(void *context), void *context);
    void (*failed)();
};
inline PartGuard partGuard = {nullptr, nullptr};

// The floating-point controls of the calling thread, which a part's
// thread takes over: a POSIX thread inherits them, a Windows thread starts
// from the system's, whose x87 precision (that of the C library's pow, log
// and exp in mingw-w64) may differ from the calling thread's, and then a
// part would not give the bits it gives on the calling thread.
struct FloatingPointControls {
#if defined(_WIN32) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned short x87 = 0;
    unsigned int sse = 0;

    static FloatingPointControls ofThisThread()
    {
        FloatingPointControls c;
        __asm__ volatile("fnstcw %0" : "=m"(c.x87));
        __asm__ volatile("stmxcsr %0" : "=m"(c.sse));
        return c;
    }
    void apply() const
    {
        __asm__ volatile("fldcw %0" : : "m"(x87));
        __asm__ volatile("ldmxcsr %0" : : "m"(sse));
    }
#else
    static FloatingPointControls ofThisThread()
    {
        return {};
    }
    void apply() const
    {
    }
#endif
};

template <typename Part>
struct Task {
    Part *part;
    int32_t index;
    bool whole;
    FloatingPointControls controls;
};

template <typename Part>
void runGuarded(Task<Part> &t)
{
    if (!partGuard.run) {
        (*t.part)(t.index);
        t.whole = true;
        return;
    }
    t.whole = partGuard.run(
        [](void *task) {
            const Task<Part> &u = *static_cast<Task<Part> *>(task);
            (*u.part)(u.index);
        },
        &t);
}

template <typename Part>
#ifdef _WIN32
DWORD WINAPI runTask(void *task)
#else
void *runTask(void *task)
#endif
{
    Task<Part> &t = *static_cast<Task<Part> *>(task);
    t.controls.apply();
    runGuarded(t);
    return 0;
}

// Runs part(0) .. part(parts - 1) side by side: each on a thread of its
// own but the last, which runs on the calling thread, as does a part whose
// thread cannot be started. Returns when every part has. One part runs on
// the calling thread alone, within the host's own guard.
template <typename Part>
void runParts(int32_t parts, Part &part)
{
    if (parts <= 1) {
        part(0);
        return;
    }
    if (parts > kMaxParts) parts = kMaxParts;
    Task<Part> tasks[kMaxParts];
    const FloatingPointControls controls = FloatingPointControls::ofThisThread();
    for (int32_t k = 0; k < parts; ++k) tasks[k] = {&part, k, false, controls};
#ifdef _WIN32
    HANDLE threads[kMaxParts] = {};
#else
    pthread_t threads[kMaxParts];
    bool started[kMaxParts] = {};
#endif
    for (int32_t k = 0; k + 1 < parts; ++k) {
#ifdef _WIN32
        threads[k] = CreateThread(nullptr, 0, runTask<Part>, &tasks[k], 0, nullptr);
        if (!threads[k]) runGuarded(tasks[k]);
#else
        started[k] = pthread_create(&threads[k], nullptr, runTask<Part>, &tasks[k]) == 0;
        if (!started[k]) runGuarded(tasks[k]);
#endif
    }
    runGuarded(tasks[parts - 1]);
    for (int32_t k = 0; k + 1 < parts; ++k) {
#ifdef _WIN32
        if (threads[k]) {
            WaitForSingleObject(threads[k], INFINITE);
            CloseHandle(threads[k]);
        }
#else
        if (started[k]) pthread_join(threads[k], nullptr);
#endif
    }
    for (int32_t k = 0; k < parts; ++k)
        if (!tasks[k].whole) return partGuard.failed();
}

} // namespace parallel

#endif
