// How much memory the machine has, so that a fit that would need more is
// refused before it allocates anything: a system that overcommits would
// otherwise grant the memory and end the host's process once it is used.
#ifndef TOOLBOX_FITTING_MEMORY_HPP
#define TOOLBOX_FITTING_MEMORY_HPP

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fitting {

// The machine's physical memory in bytes.
inline double physicalMemoryBytes()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? double(status.ullTotalPhys) : 0.0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? double(pages) * double(size) : 0.0;
#endif
}

// Bytes of a streaming factor of `columns` columns (factor.hpp).
inline double factorBytes(double columns)
{
    return 8.0 * columns * (columns + 64.0);
}

} // namespace fitting

#endif
