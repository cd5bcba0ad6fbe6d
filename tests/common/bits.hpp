// Bit-exact comparison of doubles: the toolbox promises identical bits, so
// tests compare representations, not values (NaN == NaN, -0.0 != +0.0).
#ifndef TOOLBOX_TESTS_BITS_HPP
#define TOOLBOX_TESTS_BITS_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What 0/0 gives on x86-64: the default NaN, sign bit set and no payload,
// which operations then pass on unchanged. Formed at run time, so that the
// compiler cannot fold it into another NaN.
inline const double kDefaultNaN = [] {
    volatile double zero = 0.0;
    return zero / zero;
}();

inline uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline std::string describe(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}

inline ::testing::AssertionResult sameBits(const std::vector<double> &actual, const std::vector<double> &expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (bitsOf(actual[i]) != bitsOf(expected[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << describe(actual[i]) << ", expected " << describe(expected[i]);
    return ::testing::AssertionSuccess();
}

// The same bits, except that any NaN matches any NaN: where two NaNs meet
// in an operation, which one's sign and payload the result carries depends
// on the operand order the compiler chose, which the source does not fix.
inline ::testing::AssertionResult sameBitsOrNaNs(const std::vector<double> &actual, const std::vector<double> &expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (bitsOf(actual[i]) != bitsOf(expected[i]) && !(actual[i] != actual[i] && expected[i] != expected[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << describe(actual[i]) << ", expected " << describe(expected[i]);
    return ::testing::AssertionSuccess();
}

#endif
