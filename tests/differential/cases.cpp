/*
 * Builds the calls by copying a good argument list and spoiling one thing at a time, by drawing
 * random grids, or by extending cases already in the list. The random parts draw from the caller's
 * Values, whose single generator advances with each draw, so adding, removing or reordering a draw
 * changes what later ones give for the same seed.
 */
#include "cases.hpp"

#include "callcounts.hpp"

#include <cmath>

namespace cases {

// The caller has already drawn the usual value, which is kept about 19 times in 20; a second draw,
// made only on replacement, picks the special one.
double Values::sometimesSpecial(double usual)
{
    static const double specials[] = {0.0, -0.0, std::nan(""), INFINITY, -INFINITY, 5e-324, -1e308, 1.0};
    if (rng_() % 20 != 0) return usual;
    return specials[rng_() % (sizeof specials / sizeof specials[0])];
}

std::vector<double> Values::vector(size_t n, double low, double high)
{
    std::vector<double> v(n);
    for (double &x : v) x = sometimesSpecial(uniform(low, high));
    return v;
}

void addCallCountCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good, int minResults,
                       int maxResults)
{
    for (const CallCounts &c : wrongCallCounts(int(good.size()), minResults, maxResults)) {
        std::vector<Argument> args = good;
        // Cuts the list short or pads it with 1.0: five good arguments and a count of seven give
        // two extra scalars.
        args.resize(size_t(c.nrhs), scalar(1.0));
        cases.push_back({module + " " + std::to_string(c.nrhs) + " arguments, " + std::to_string(c.nlhs) + " results",
                         module, c.nlhs, args});
    }
}

void addBadArrayCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good,
                      const std::vector<int> &arrayPositions)
{
    const struct {
        const char *label;
        Argument value;
    } kinds[] = {
        {"single", badArray(MXHOST_SINGLE, mxREAL, false, 8)},
        {"int32", badArray(MXHOST_INT32, mxREAL, false, 8)},
        {"complex", badArray(MXHOST_DOUBLE, mxCOMPLEX, false, 8)},
        {"sparse", badArray(MXHOST_DOUBLE, mxREAL, true, 8)},
        {"empty", row({})},
    };
    for (int position : arrayPositions)
        for (const auto &kind : kinds) {
            std::vector<Argument> args = good;
            args[position] = kind.value;
            // Positions count from 0 but labels from 1, so position 2 is reported as argument 3.
            cases.push_back({module + " " + kind.label + " argument " + std::to_string(position + 1), module, 1, args});
        }
}

void addBadGridCases(CaseList &cases, const std::string &module, const std::vector<Argument> &good, GridPositions at,
                     int nlhs)
{
    const double nan = NAN;
    // Values run down the columns, so {0, 10, 1, 20, 1, 0} has the rows 0, 1, 1 and 10, 20, 0. The
    // first row repeats a breakpoint within its two intervals, which is the fault; the second
    // row's last 0 lies beyond its single interval.
    const struct {
        const char *label;
        int position;
        Argument value;
    } broken[] = {
        {"fractional interval count", at.N, matrix(2, 1, {2.5, 1})},
        {"negative interval count", at.N, matrix(2, 1, {2, -1})},
        {"NaN interval count", at.N, matrix(2, 1, {nan, 1})},
        {"interval count beyond the breakpoints", at.N, matrix(2, 1, {2, 3})},
        {"interval counts as a row", at.N, row({2, 1})},
        {"breakpoints not increasing", at.B, matrix(2, 3, {0, 10, 1, 20, 1, 0})},
        {"NaN breakpoint", at.B, matrix(2, 3, {0, 10, 1, nan, 3, 0})},
        {"breakpoint rows differ", at.B, matrix(3, 2, {0, 10, 0, 1, 20, 1})},
        {"short lower bounds", at.L, row({0})},
        {"short upper bounds", at.U, row({3})},
        {"point rows differ", at.X, row({1, 20})},
    };
    for (const auto &b : broken) {
        std::vector<Argument> args = good;
        args[size_t(b.position)] = b.value;
        cases.push_back({module + " " + b.label, module, nlhs, args});
    }
}

RandomGrid randomGrid(Values &values, size_t n, size_t P)
{
    RandomGrid g;
    std::vector<size_t> counts(n);
    g.K = 1;
    g.M = 1;
    for (size_t &c : counts) {
        // Interval counts run from 0 to 3, and a dimension has one more vertex than intervals:
        // counts 2 and 3 give M = 3 * 4 = 12 and K of at least 4.
        c = values.count(4);
        if (c + 1 > g.K) g.K = c + 1;
        g.M *= c + 1;
    }
    g.K += values.count(2); // now and then a column beyond every interval count
    // Rows of strictly increasing breakpoints, the unread tail included.
    g.B.resize(n * g.K);
    g.L.resize(n);
    g.U.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double b = values.uniform(-5.0, 5.0);
        for (size_t k = 0; k < g.K; ++k) {
            // Column-major, dimension i in row i; each step is at least 0.1, which keeps the row
            // increasing.
            g.B[i + k * n] = b;
            b += values.uniform(0.1, 2.0);
        }
        // Bounds at, inside or beyond the breakpoint range.
        g.L[i] = g.B[i] - (values.count(3) == 0 ? values.uniform(0.0, 1.0) : 0.0);
        // Column counts[i] holds the last breakpoint in use, not the last one stored.
        g.U[i] = g.B[i + counts[i] * n] + (values.count(3) == 0 ? values.uniform(-0.5, 1.0) : 0.0);
    }
    g.N.assign(counts.begin(), counts.end());
    // Points: inside, on a breakpoint, or anywhere around the grid.
    g.X.resize(n * P);
    for (size_t p = 0; p < P; ++p)
        for (size_t i = 0; i < n; ++i) {
            // One point coordinate in four is put on a breakpoint in use, one in four is drawn up
            // to 1.0 outside the bounds or made special, and the rest are drawn between the
            // bounds.
            const size_t kind = values.count(4);
            g.X[i + p * n] = kind == 0   ? g.B[i + values.count(counts[i] + 1) * n]
                             : kind == 1 ? values.sometimesSpecial(values.uniform(g.L[i] - 1.0, g.U[i] + 1.0))
                                         : values.uniform(g.L[i], g.U[i]);
        }
    return g;
}

} // namespace cases

namespace cases {

void addLimitedCases(CaseList &cases, size_t first, const std::string &module, Values &values)
{
    static const double inf = INFINITY;
    static const double limits[][2] = {{-1.0, 1.0}, {0.0, 2.0},   {-inf, 0.5}, {0.25, inf}, {-inf, inf},
                                       {1.0, 1.0},  {-2.0, -0.5}, {NAN, 1.0},  {0.0, NAN},  {2.0, 1.0}};
    // Fixed before the loop, which appends to the same list and would otherwise go on to its own
    // additions without end.
    const size_t end = cases.size();
    for (size_t i = first; i < end; ++i) {
        // A copy, since push_back may move the list's elements. The limits go at the end, so a
        // source case lacking arguments would have them land in earlier positions.
        Case limited = cases[i];
        const double *pair = limits[values.count(sizeof limits / sizeof limits[0])];
        // Swaps the module name, the label's first word, and keeps the rest: "invPowCreep sparse
        // argument 2" becomes "invPowCreepLimited sparse argument 2". Without a space, find gives
        // npos, adding 1 wraps to 0, and the whole label is kept.
        limited.label = module + " " + cases[i].label.substr(cases[i].label.find(' ') + 1);
        limited.module = module;
        limited.nlhs = 2;
        limited.args.push_back(scalar(pair[0]));
        limited.args.push_back(scalar(pair[1]));
        cases.push_back(limited);
    }
}

} // namespace cases
