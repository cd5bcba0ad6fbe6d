// The grid checks the simplicial modules share (gateway/gridarguments.hpp),
// one table for both: each case changes the example call's arguments at
// the module's own positions and expects the message with those positions.
// Cases about V run for the module that takes it; the vertex count that no
// V bounds, for the one that does not.
#ifndef TOOLBOX_TESTS_GRIDFAULTS_HPP
#define TOOLBOX_TESTS_GRIDFAULTS_HPP

#include "moduletest.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// 0-based argument positions; V is -1 for a module without vertex values.
struct GridPositions {
    // Each value indexes the argument vector directly, so B, N, L, U and X must be real positions;
    // V alone may be -1, and code that touches it tests for that first.
    int B, N, V, L, U, X;
};

// The message with each {B}, {N}, {V}, {L}, {U} and {X} replaced by the
// 1-based position of that argument.
inline std::string withPositions(std::string message, const GridPositions &at)
{
    // With V at -1 its mark would turn into 0, which does no harm because the messages holding {V}
    // belong to cases that are skipped for such a module.
    const std::pair<const char *, int> marks[] = {{"{B}", at.B}, {"{N}", at.N}, {"{V}", at.V},
                                                  {"{L}", at.L}, {"{U}", at.U}, {"{X}", at.X}};
    // Searching from the start after each replacement still ends: the digits put in contain no
    // mark, so every pass leaves one fewer.
    for (const auto &[mark, position] : marks)
        for (size_t found = message.find(mark); found != std::string::npos; found = message.find(mark))
            message.replace(found, std::strlen(mark), std::to_string(position + 1));
    return message;
}

// The example call with a point at (1, 20) on the grid of breakpoints 0, 1,
// 3 and 10, 20 (and two outputs at each of its six vertices), changed by
// each case, must fail as it says.
inline void expectGridFaults(const char *module, const GridPositions &at,
                             const std::function<std::vector<mexhost::Array>()> &example)
{
    using mexhost::Array;
    using mexhost::doubles;
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // 2^31, one more than the largest supported count 2147483647. The shift is done in size_t
    // because it would not fit a 32-bit int.
    const size_t big = size_t(1) << 31;
    // Sizes beyond 32-bit positions from arrays with a zero dimension, which
    // take no memory.
    auto empty = [](size_t m, size_t n) { return mexhost::makeArray(MXHOST_DOUBLE, mxREAL, false, m, n); };
    // Two rows of 65536 breakpoints, both 0 to 65535. They increase strictly and are finite, so
    // the case using them can fail on the vertex count alone.
    std::vector<double> wide(2 * 65536);
    for (size_t k = 0; k < 65536; ++k) wide[2 * k] = wide[2 * k + 1] = double(k);
    enum Applies { kBoth, kWithValues, kWithoutValues };
    struct Case {
        Applies applies;
        // Edits a fresh copy of the example's arguments in place; what it leaves alone stays
        // valid, apart from faults that a later check would find.
        std::function<void(std::vector<Array> &)> change;
        const char *id;
        const char *message;
    } cases[] = {
        {kBoth,
         [&](auto &a) {
             a[at.N] = doubles(2, 1, {2.5, 1});
         },
         "MyToolbox:arg:value", "Argument {N} (N) element 1 must be an integer from 0 to 2147483647; got 2.5."},
        {kBoth,
         [&](auto &a) {
             a[at.N] = doubles(2, 1, {2, -1});
         },
         "MyToolbox:arg:value", "Argument {N} (N) element 2 must be an integer from 0 to 2147483647; got -1."},
        {kBoth,
         [&](auto &a) {
             // NaN compares false with both bounds, so a check that merely rejects values below 0
             // or above the maximum would let it pass.
             a[at.N] = doubles(2, 1, {kNaN, 1});
         },
         "MyToolbox:arg:value", "Argument {N} (N) element 1 must be an integer from 0 to 2147483647; got nan."},
        {kBoth,
         [&](auto &a) {
             a[at.N] = doubles(2, 1, {2147483648.0, 1});
         },
         "MyToolbox:arg:value", "Argument {N} (N) element 1 must be an integer from 0 to 2147483647; got 2147483648."},
        {kBoth,
         [&](auto &a) {
             // The largest element of N is 3, so 3 + 1 = 4 columns are needed and the example's B
             // has 3.
             a[at.N] = doubles(2, 1, {2, 3});
         },
         "MyToolbox:arg:length",
         "Argument {B} (B) must have at least 4 columns (1 + the largest element of N); it has 3."},
        {kBoth,
         [&](auto &a) {
             // Values go column by column: row 1 is 0, 1, 1 and row 2 is 10, 20 and a filler 0.
             // The equal pair shows that not decreasing is not enough.
             a[at.B] = doubles(2, 3, {0, 10, 1, 20, 1, 0});
         },
         "MyToolbox:arg:value",
         "Argument {B} (B) row 1 must increase strictly over columns 1 to 3; column 3 holds 1 after 1."},
        {kBoth,
         [&](auto &a) {
             // Row 2 has N = 1, so its breakpoints are columns 1 to 2 and the message names that
             // range; the 0 in column 3 is filler.
             a[at.B] = doubles(2, 3, {0, 10, 1, kNaN, 3, 0});
         },
         "MyToolbox:arg:value",
         "Argument {B} (B) row 2 must increase strictly over columns 1 to 2; column 2 holds nan after 10."},
        {kBoth,
         [&](auto &a) {
             // Row 1 is 0, 1, Inf, which does increase strictly, so the order check cannot catch
             // it and finiteness has to be tested separately.
             a[at.B] = doubles(2, 3, {0, 10, 1, 20, kInf, kNaN});
         },
         "MyToolbox:arg:value", "Argument {B} (B) row 1 column 3 must be finite; it holds inf."},
        {kBoth,
         [&](auto &a) {
             // Row 2 starts at -Inf and still increases to 20. The NaN in column 3 lies past that
             // row's two breakpoints and must not be the one reported.
             a[at.B] = doubles(2, 3, {0, -kInf, 1, 20, 3, kNaN});
         },
         "MyToolbox:arg:value", "Argument {B} (B) row 2 column 1 must be finite; it holds -inf."},
        {kBoth,
         [&](auto &a) {
             // N = 0 leaves row 2 a single breakpoint, with no pair to compare, so its NaN can be
             // found by the finiteness check alone.
             a[at.N] = doubles(2, 1, {2, 0});
             a[at.B] = doubles(2, 3, {0, kNaN, 1, 20, 3, 0});
         },
         "MyToolbox:arg:value", "Argument {B} (B) row 2 column 1 must be finite; it holds nan."},
        {kBoth,
         [&](auto &a) {
             // Reduces the whole call to one dimension, with one interval from 0 to Inf, so that
             // all shapes agree and the infinite breakpoint is what remains to refuse.
             a[at.B] = doubles({0, kInf});
             a[at.N] = doubles({1});
             if (at.V >= 0) a[at.V] = doubles(2, 1, {0, 1});
             a[at.L] = doubles({0});
             a[at.U] = doubles({kInf});
             a[at.X] = doubles({5, 1e308});
         },
         "MyToolbox:arg:value", "Argument {B} (B) row 1 column 2 must be finite; it holds inf."},
        {kWithValues,
         [&](auto &a) {
             // The grid has (2 + 1) * (1 + 1) = 6 vertices, so five rows are one short.
             a[at.V] = doubles(5, 1, {1, 2, 3, 4, 5});
         },
         "MyToolbox:arg:length", "Argument {V} (V) must have at least 6 rows (one per grid vertex); it has 5."},
        {kBoth, [&](auto &a) { a[at.L] = doubles({0}); }, "MyToolbox:arg:length",
         "Argument {L} (L) must hold at least 2 elements (the rows of N); it holds 1."},
        {kBoth, [&](auto &a) { a[at.U] = doubles({}); }, "MyToolbox:arg:length",
         "Argument {U} (U) must hold at least 2 elements (the rows of N); it holds 0."},
        {kBoth, [&](auto &a) { a[at.N] = doubles(2, 0, {}); }, "MyToolbox:arg:length",
         "Argument {N} (N) must hold at least 2 elements (one per row); it holds 0."},
        {kBoth,
         [&](auto &a) {
             // Two columns are also fewer than the 3 that N asks for; the expected message fixes
             // that the row count is checked first.
             a[at.B] = doubles(3, 2, {0, 10, 0, 1, 20, 1});
         },
         "MyToolbox:arg:shape", "Argument {B} (B) must have 2 rows (the rows of N); it has 3."},
        {kBoth,
         [&](auto &a) {
             // The example point's two coordinates laid out as a row, which reads as two points of
             // one coordinate.
             a[at.X] = doubles({1, 20});
         },
         "MyToolbox:arg:shape", "Argument {X} (X) must have 2 rows (the rows of N); it has 1."},
        {kBoth,
         [&](auto &a) {
             // As a row, N has one row and so means one dimension; the mismatch is then reported
             // against B.
             a[at.N] = doubles({2, 1});
         },
         "MyToolbox:arg:shape", "Argument {B} (B) must have 1 rows (the rows of N); it has 2."},
        {kWithoutValues,
         [&](auto &a) {
             // (65535 + 1) * (65535 + 1) = 2^32 vertices, a product that would wrap to 0 in 32
             // bits.
             a[at.B] = doubles(2, 65536, wide);
             a[at.N] = doubles(2, 1, {65535, 65535});
         },
         "MyToolbox:arg:size",
         "The number of grid vertices (the product of N + 1) is 4294967296; at most 2147483647 is supported."},
        {kBoth, [&](auto &a) { a[at.B] = empty(0, big); }, "MyToolbox:arg:size",
         "The number of breakpoint columns (columns of argument {B}, B) is 2147483648; at most 2147483647 is "
         "supported."},
        {kWithValues, [&](auto &a) { a[at.V] = empty(big, 0); }, "MyToolbox:arg:size",
         "The number of vertex rows (rows of argument {V}, V) is 2147483648; at most 2147483647 is supported."},
        {kBoth, [&](auto &a) { a[at.X] = empty(0, big); }, "MyToolbox:arg:size",
         "The number of points (columns of argument {X}, X) is 2147483648; at most 2147483647 is supported."},
        {kBoth,
         [&](auto &a) {
             // Each size fits, but 2^16 rows of N times 2^15 columns of B is 2^31. The expected
             // count comes from that product, as B itself holds no elements, and it is reported
             // ahead of the empty N.
             a[at.N] = empty(1 << 16, 0);
             a[at.B] = empty(0, 1 << 15);
         },
         "MyToolbox:arg:size",
         "The number of breakpoints (elements of argument {B}, B) is 2147483648; at most 2147483647 is supported."},
        {kBoth,
         [&](auto &a) {
             // The same product with the columns of X; the example's B stays, and 2^16 times its 3
             // columns is well within the limit.
             a[at.N] = empty(1 << 16, 0);
             a[at.X] = empty(0, 1 << 15);
         },
         "MyToolbox:arg:size",
         "The number of coordinates (elements of argument {X}, X) is 2147483648; at most 2147483647 is supported."},
        {kWithValues,
         [&](auto &a) {
             // 2^16 outputs times 2^15 points is 2^31 results, while the coordinates, 2 * 2^15,
             // still fit.
             a[at.V] = empty(0, 1 << 16);
             a[at.X] = empty(0, 1 << 15);
         },
         "MyToolbox:arg:size",
         "The number of results (outputs times points) is 2147483648; at most 2147483647 is supported."},
    };
    const bool withValues = at.V >= 0;
    for (const Case &c : cases) {
        if ((c.applies == kWithValues && !withValues) || (c.applies == kWithoutValues && withValues)) continue;
        const std::string message = withPositions(c.message, at);
        SCOPED_TRACE(message);
        // Built anew for each case, so one case's change cannot reach the next.
        std::vector<Array> args = example();
        c.change(args);
        expectRefused(module, args, c.id, message);
    }
}

#endif
