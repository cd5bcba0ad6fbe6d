// A fit as a job that runs in steps: each call of advance does work until
// a deadline, so that a host can report progress between the calls and
// stop a long fit (Ctrl-C in Octave) within one of them. How the work is
// cut into calls never changes a result: a job's work comes in units that
// run whole and in a fixed order.
#ifndef TOOLBOX_FITTING_JOB_HPP
#define TOOLBOX_FITTING_JOB_HPP

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace fitting {

// Seconds of a clock that only moves forward.
inline double monotonicSeconds()
{
#if defined(_WIN32)
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
#else
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
#endif
}

class Job {
public:
    virtual ~Job() {}
    // Runs units of work until the clock passes deadline (at least one
    // unit) or the job is done; returns whether it is done.
    bool advance(double deadline)
    {
        do {
            if (step()) return done_ = true;
        } while (monotonicSeconds() < deadline);
        return false;
    }
    bool done() const { return done_; }
    // The share of the work done, from 0 to 1.
    virtual double progress() const = 0;

protected:
    // One unit of work; returns true once there is none left.
    virtual bool step() = 0;

private:
    bool done_ = false;
};

} // namespace fitting

#endif
