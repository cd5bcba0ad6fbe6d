// Setting and clearing an environment variable in tests, on POSIX and on
// Windows (where an empty value removes it).
#ifndef TOOLBOX_TESTS_ENVIRONMENT_HPP
#define TOOLBOX_TESTS_ENVIRONMENT_HPP

#include <stdlib.h>

// CREEP_THREADS set to value, or removed for null.
inline void setCreepThreads(const char *value)
{
#ifdef _WIN32
    _putenv_s("CREEP_THREADS", value ? value : "");
#else
    value ? setenv("CREEP_THREADS", value, 1) : unsetenv("CREEP_THREADS");
#endif
}

#endif
