// What every gateway shares: the call-count checks, count conversion, array
// checks and result creation. Each check that fails raises a MATLAB error
// with an identifier of the toolbox's fixed set and a message naming the
// argument by position and name; the error call does not return, so
// callers raise only where no object with a destructor is alive.
#ifndef TOOLBOX_GATEWAY_HPP
#define TOOLBOX_GATEWAY_HPP

#include "mex.h"
#include "counttype.hpp"

#include <limits>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

namespace gateway {

// The toolbox's error identifiers.
constexpr const char *kCallCountId = "MyToolbox:sim:nrhs";
constexpr const char *kCountId = "MyToolbox:arg:count";
constexpr const char *kTypeId = "MyToolbox:arg:type";
constexpr const char *kLengthId = "MyToolbox:arg:length";
constexpr const char *kSizeId = "MyToolbox:arg:size";

constexpr const char *kOutputCountMessage = "Error! 1 Output required.";

constexpr count_t kMaxCount = std::numeric_limits<count_t>::max();

// Largest element count of a result: positions are count_t values on
// Windows, and byte sizes must fit size_t on Linux.
#ifdef _WIN32
constexpr uint64_t kMaxElements = uint64_t(1) << 31;
#else
constexpr uint64_t kMaxElements = SIZE_MAX / sizeof(double);
#endif

// The arguments of one call together with their names, indexed alike.
struct Arguments {
    const mxArray *const *values;
    const char *const *names;
};

// Messages hold only fixed names and formatted numbers, so they never
// contain a '%' that the host's formatting would interpret.
template <typename... Values>
void raise(const char *identifier, const char *format, Values... values)
{
    char message[512];
    snprintf(message, sizeof message, format, values...);
    mexErrMsgIdAndTxt(identifier, message);
}

inline void checkCallCounts(int nlhs, int nrhs, int requiredInputs, const char *inputMessage)
{
    if (nrhs != requiredInputs) mexErrMsgIdAndTxt(kCallCountId, inputMessage);
    if (nlhs != 1) mexErrMsgIdAndTxt(kCallCountId, kOutputCountMessage);
}

inline bool isRealFullDouble(const mxArray *a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// A count argument truncated toward zero; anything that is not finite, is
// -1 or less, or does not fit count_t is refused.
inline count_t countArgument(const Arguments &args, int index)
{
    const double value = mxGetScalar(args.values[index]);
    const double limit = double(kMaxCount) + 1.0;
    if (!(value > -1.0 && value < limit))
        raise(kCountId, "Argument %d (%s) must be a finite count from 0 to %llu; got %.17g.",
              index + 1, args.names[index], (unsigned long long)kMaxCount, value);
    return count_t(value);
}

inline double scalarArgument(const Arguments &args, int index)
{
    return mxGetScalar(args.values[index]);
}

// The data of a real, full double array holding at least minLength
// elements; lengthMeaning says in the message where that length comes from.
inline double *arrayArgument(const Arguments &args, int index, count_t minLength,
                             const char *lengthMeaning)
{
    const mxArray *a = args.values[index];
    const char *problem = !mxIsDouble(a) ? "is not of class double"
                          : mxIsComplex(a) ? "is complex"
                          : mxIsSparse(a) ? "is sparse"
                          : nullptr;
    if (problem)
        raise(kTypeId, "Argument %d (%s) must be a real, full double array; it %s.",
              index + 1, args.names[index], problem);
    const size_t length = mxGetNumberOfElements(a);
    if (uint64_t(length) < uint64_t(minLength))
        raise(kLengthId, "Argument %d (%s) must hold at least %llu elements (%s); it holds %llu.",
              index + 1, args.names[index], (unsigned long long)minLength, lengthMeaning,
              (unsigned long long)length);
    return mxGetPr(a);
}

// Sums and products of counts that size results and arrays; a value that
// does not fit count_t is refused rather than wrapped.
inline count_t checkedSum(count_t a, count_t b, const char *what)
{
    if (a > kMaxCount - b) raise(kSizeId, "%s is too large for this platform.", what);
    return count_t(a + b);
}

inline count_t checkedProduct(count_t a, count_t b, const char *what)
{
    if (b != 0 && a > kMaxCount / b) raise(kSizeId, "%s is too large for this platform.", what);
    return count_t(a * b);
}

// A count that kernels step through with signed 32-bit positions.
inline void checkFitsInt32(count_t value, const char *what)
{
    if (uint64_t(value) > uint64_t(INT32_MAX))
        raise(kSizeId, "%s is %llu; it must not exceed 2147483647, since positions are 32-bit.", what,
              (unsigned long long)value);
}

// Creates the rows-by-cols real result, stores it in the first result slot
// and returns its data.
inline double *createResult(mxArray *plhs[], count_t rows, count_t cols)
{
    if (cols != 0 && uint64_t(rows) > kMaxElements / uint64_t(cols))
        raise(kSizeId, "The %llu-by-%llu result has more elements than this platform can address.",
              (unsigned long long)rows, (unsigned long long)cols);
    plhs[0] = mxCreateDoubleMatrix(rows, cols, mxREAL);
    return mxGetPr(plhs[0]);
}

} // namespace gateway

#endif
