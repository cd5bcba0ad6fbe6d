// What every gateway shares: the call-count checks, count conversion, array
// checks and result creation. Each check that fails raises a MATLAB error
// with an identifier of the toolbox's fixed set and a message naming the
// argument by position and name; the error call does not return, so
// callers raise only where no object with a destructor is alive.
#ifndef TOOLBOX_GATEWAY_HPP
#define TOOLBOX_GATEWAY_HPP

#include "mex.h"
#include "counttype.hpp"
#include "signatures.hpp"

#include <limits>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace gateway {

// The toolbox's error identifiers.
constexpr const char *kCallCountId = "MyToolbox:sim:nrhs";
constexpr const char *kCountId = "MyToolbox:arg:count";
constexpr const char *kTypeId = "MyToolbox:arg:type";
constexpr const char *kLengthId = "MyToolbox:arg:length";
constexpr const char *kSizeId = "MyToolbox:arg:size";
constexpr const char *kShapeId = "MyToolbox:arg:shape";
constexpr const char *kValueId = "MyToolbox:arg:value";

constexpr count_t kMaxCount = std::numeric_limits<count_t>::max();

// Largest row or column count of a result: MATLAB's largest array on
// 64-bit hosts has 2^48 - 1 elements, and Octave's signed 64-bit index holds
// that too.
constexpr uint64_t kMaxDimension = (uint64_t(1) << 48) - 1;

// Largest element count of a result: positions are count_t values on
// Windows; elsewhere MATLAB's limit again.
#ifdef _WIN32
constexpr uint64_t kMaxElements = uint64_t(1) << 31;
#else
constexpr uint64_t kMaxElements = kMaxDimension;
#endif

// The arguments of one call together with their names, indexed alike:
// a module declares one name per argument position.
struct Arguments {
    const mxArray *const *values;
    const char *const *names;
};

// Raises the error and leaves the module. Messages hold only fixed names
// and formatted numbers, so they never contain a '%' that the host's
// formatting would interpret. Every host's error call leaves the module,
// though not every host's mex.h says so; the abort is never reached.
template <typename... Values>
[[noreturn]] void raise(const char *identifier, const char *format, Values... values)
{
    char message[512];
    snprintf(message, sizeof message, format, values...);
    mexErrMsgIdAndTxt(identifier, message);
    abort();
}

// The hysteresis modules take exactly requiredInputs arguments and give
// from minResults to maxResults results: the simulators one, the
// compensators one or two, the compensators within input limits two. The
// argument count is checked first.
inline void checkCallCounts(int nlhs, int nrhs, int requiredInputs, int minResults, int maxResults)
{
    if (nrhs != requiredInputs) raise(kCallCountId, "Error! %d Input required.", requiredInputs);
    if (nlhs < minResults || nlhs > maxResults) {
        if (minResults == 1) raise(kCallCountId, "%s", "Error! 1 Output required.");
        raise(kCallCountId, "Error! %d Outputs required.", minResults);
    }
}

// For a module that reads its first requiredInputs arguments and ignores
// any further ones; it never looks at a slot that was not passed.
inline void checkInputsAtLeast(int nrhs, int requiredInputs)
{
    if (nrhs < requiredInputs) raise(kCallCountId, "At least %d inputs required; got %d.", requiredInputs, nrhs);
}

// The arguments of a call of the module with this signature, its call
// counts checked as the signature says, named as the signature names them.
template <int ArgumentCount, int ResultCount>
Arguments callArguments(int nlhs, int nrhs, const mxArray *prhs[],
                        const signature::Module<ArgumentCount, ResultCount> &module)
{
    if (module.arity == signature::Arity::exact)
        checkCallCounts(nlhs, nrhs, ArgumentCount, module.minResults, ResultCount);
    else
        checkInputsAtLeast(nrhs, ArgumentCount);
    return {prhs, module.names};
}

// A scalar or count argument is read as its first element, of any numeric
// class; logical reads as 0 or 1 and char as its character code. Anything
// without a real first element to read is refused.
inline void checkScalar(const Arguments &args, int index)
{
    const mxArray *a = args.values[index];
    const char *problem = !(mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a)) ? "is not numeric or logical"
                          : mxIsComplex(a)                                   ? "is complex"
                          : mxIsSparse(a)                                    ? "is sparse"
                          : mxGetNumberOfElements(a) == 0                    ? "is empty"
                                                                             : nullptr;
    if (problem)
        raise(kTypeId, "Argument %d (%s) must be a real, non-empty numeric or logical value; it %s.", index + 1,
              args.names[index], problem);
}

// A count argument truncated toward zero; anything that is not finite, is
// -1 or less, or does not fit count_t is refused.
inline count_t countArgument(const Arguments &args, int index)
{
    checkScalar(args, index);
    const double value = mxGetScalar(args.values[index]);
    const double limit = double(kMaxCount) + 1.0;
    if (!(value > -1.0 && value < limit))
        raise(kCountId, "Argument %d (%s) must be a finite count from 0 to %llu; got %.17g.", index + 1,
              args.names[index], (unsigned long long)kMaxCount, value);
    return count_t(value);
}

inline double scalarArgument(const Arguments &args, int index)
{
    checkScalar(args, index);
    return mxGetScalar(args.values[index]);
}

// The argument is a real, full double array.
inline void checkRealFullDouble(const Arguments &args, int index)
{
    const mxArray *a = args.values[index];
    const char *problem = !mxIsDouble(a)   ? "is not of class double"
                          : mxIsComplex(a) ? "is complex"
                          : mxIsSparse(a)  ? "is sparse"
                                           : nullptr;
    if (problem)
        raise(kTypeId, "Argument %d (%s) must be a real, full double array; it %s.", index + 1, args.names[index],
              problem);
}

// The data of an array argument whose class is already checked, holding at
// least minLength elements; lengthMeaning says in the message where that
// length comes from.
inline double *checkedLength(const Arguments &args, int index, count_t minLength, const char *lengthMeaning)
{
    const mxArray *a = args.values[index];
    const size_t length = mxGetNumberOfElements(a);
    if (uint64_t(length) < uint64_t(minLength))
        raise(kLengthId, "Argument %d (%s) must hold at least %llu elements (%s); it holds %llu.", index + 1,
              args.names[index], (unsigned long long)minLength, lengthMeaning, (unsigned long long)length);
    return mxGetPr(a);
}

// The data of a real, full double array holding at least minLength elements.
inline double *arrayArgument(const Arguments &args, int index, count_t minLength, const char *lengthMeaning)
{
    checkRealFullDouble(args, index);
    return checkedLength(args, index, minLength, lengthMeaning);
}

// Row and column counts as 64-bit values, whatever the width of the host's
// size type.
inline uint64_t rowCount(const Arguments &args, int index)
{
    return uint64_t(mxGetM(args.values[index]));
}

inline uint64_t columnCount(const Arguments &args, int index)
{
    return uint64_t(mxGetN(args.values[index]));
}

inline void checkRowCount(const Arguments &args, int index, uint64_t rows, const char *rowsMeaning)
{
    const uint64_t actual = rowCount(args, index);
    if (actual != rows)
        raise(kShapeId, "Argument %d (%s) must have %llu rows (%s); it has %llu.", index + 1, args.names[index],
              (unsigned long long)rows, rowsMeaning, (unsigned long long)actual);
}

// required is a double so that counts formed from double arguments are
// compared and reported exactly, however large.
inline void checkAtLeast(const Arguments &args, int index, uint64_t actual, double required, const char *unit,
                         const char *meaning)
{
    if (double(actual) < required)
        raise(kLengthId, "Argument %d (%s) must have at least %.17g %s (%s); it has %llu.", index + 1,
              args.names[index], required, unit, meaning, (unsigned long long)actual);
}

// Modules with signed 32-bit positions keep every count and element count
// below this.
constexpr uint64_t kIndexLimit = uint64_t(1) << 31;

// what names the size, as in "The state length nPlay + nDec*nCreep".
inline void checkIndexable(uint64_t count, const char *what)
{
    if (count >= kIndexLimit)
        raise(kSizeId, "%s is %llu; at most %llu is supported.", what, (unsigned long long)count,
              (unsigned long long)(kIndexLimit - 1));
}

// A count argument that serves as a signed 32-bit position.
inline void checkIndexableCount(const Arguments &args, int index, count_t count)
{
    if (uint64_t(count) >= kIndexLimit)
        raise(kSizeId, "Argument %d (%s) is %llu; at most %llu is supported.", index + 1, args.names[index],
              (unsigned long long)count, (unsigned long long)(kIndexLimit - 1));
}

// Every one of the first length elements of an array argument is an
// integer count that a signed 32-bit position can hold.
inline void checkIndexableCounts(const Arguments &args, int index, const double *values, uint64_t length)
{
    for (uint64_t i = 0; i < length; ++i) {
        const double v = values[i];
        if (!(v >= 0.0 && v < double(kIndexLimit) && double(int32_t(v)) == v))
            raise(kValueId, "Argument %d (%s) element %llu must be an integer from 0 to %llu; got %.17g.", index + 1,
                  args.names[index], (unsigned long long)(i + 1), (unsigned long long)(kIndexLimit - 1), v);
    }
}

// Row `row` of a column-major matrix with `rows` rows strictly increases
// over its first `columns` columns; NaN fails.
inline void checkIncreasingRow(const Arguments &args, int index, const double *values, uint64_t rows, uint64_t row,
                               uint64_t columns)
{
    for (uint64_t k = 1; k < columns; ++k) {
        const double before = values[row + (k - 1) * rows], after = values[row + k * rows];
        if (!(after > before))
            raise(kValueId,
                  "Argument %d (%s) row %llu must increase strictly over columns 1 to %llu; "
                  "column %llu holds %.17g after %.17g.",
                  index + 1, args.names[index], (unsigned long long)(row + 1), (unsigned long long)columns,
                  (unsigned long long)(k + 1), after, before);
    }
}

// Element (row, column) of a column-major matrix with `rows` rows is finite.
inline void checkFinite(const Arguments &args, int index, const double *values, uint64_t rows, uint64_t row,
                        uint64_t column)
{
    const double v = values[row + column * rows];
    if (!isfinite(v))
        raise(kValueId, "Argument %d (%s) row %llu column %llu must be finite; it holds %.17g.", index + 1,
              args.names[index], (unsigned long long)(row + 1), (unsigned long long)(column + 1), v);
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

// Creates the rows-by-cols real result, stores it in result slot `slot`
// (the first unless given) and returns its data.
inline double *createResult(mxArray *plhs[], count_t rows, count_t cols, int slot = 0)
{
    if (uint64_t(rows) > kMaxDimension || uint64_t(cols) > kMaxDimension)
        raise(kSizeId,
              "The %llu-by-%llu result has more than %llu rows or columns, the most a MATLAB or Octave "
              "array can have.",
              (unsigned long long)rows, (unsigned long long)cols, (unsigned long long)kMaxDimension);
    if (cols != 0 && uint64_t(rows) > kMaxElements / uint64_t(cols))
        raise(kSizeId, "The %llu-by-%llu result has more elements than this platform can address.",
              (unsigned long long)rows, (unsigned long long)cols);
    plhs[slot] = mxCreateDoubleMatrix(rows, cols, mxREAL);
    return mxGetPr(plhs[slot]);
}

// The state a compensator advances: with one result the state argument
// itself, in place; with two a copy of it, of its shape, stored as the
// second result, so that the argument stays as it was.
inline double *stateToAdvance(int nlhs, mxArray *plhs[], const Arguments &args, int index, double *argument)
{
    if (nlhs < 2) return argument;
    const mxArray *a = args.values[index];
    plhs[1] = mxCreateDoubleMatrix(mwSize(mxGetM(a)), mwSize(mxGetN(a)), mxREAL);
    double *copy = mxGetPr(plhs[1]);
    const size_t elements = mxGetNumberOfElements(a);
    if (elements != 0) memcpy(copy, argument, elements * sizeof(double));
    return copy;
}

} // namespace gateway

#endif
