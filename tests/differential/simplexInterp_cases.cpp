// simplexInterp cases: the worked and edge cases of its kernel and module
// tests, expressed as calls, then seeded random grids with points inside,
// on breakpoints and bounds, and outside (randomGrid).
#include "cases.hpp"
#include "signatures.hpp"

#include <limits>

namespace cases {

namespace {

// Builds the list of simplexInterp calls for the differential tests and runs none of them here.
// Most named cases take the argument list of example(), a small grid with two outputs, and
// replace, add or drop single arguments before add() appends them under a label. The random cases
// then take grid and points from randomGrid and draw vertex values to match, all from one seeded
// generator, so the order of the draws matters.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

namespace in = signature::simplexInterp;

// Two dimensions: breakpoints 0, 1, 3 and 10, 20; vertex g is
// (g mod 3, g div 3); bounds wider than the grid in dimension 1.
const std::vector<double> kB = {0, 10, 1, 20, 3, kNaN};
// Column by column: the first six values are one output at vertices 0 to 5, the next six a second
// output.
const std::vector<double> kV = {0.1, -0.7, 1.3, 2.9, -3.1, 4.7, -0.0, 0.3, 5.5, -1.25, 0.6, -0.0};

// The arguments stand in signature order, which later edits by in:: index rely on. V must hold a
// multiple of 6 values, one row per vertex, and points lists coordinate pairs, one column per
// point.
std::vector<Argument> example(const std::vector<double> &points, const std::vector<double> &V = kV)
{
    return {matrix(2, 3, kB), matrix(2, 1, {2, 1}), matrix(6, V.size() / 6, V),
            row({0, 5}),      row({3, 25}),         matrix(2, points.size() / 2, points)};
}

void add(CaseList &cases, const std::string &label, const std::vector<Argument> &args, int nlhs = 1)
{
    cases.push_back({"simplexInterp " + label, "simplexInterp", nlhs, args});
}

void namedCases(CaseList &cases)
{
    // 3.0000000000000004 is the next double above the bound 3, and -5e-324 the nearest one below
    // 0. The points (1, 7) and (1, 22) are off the grid's 10 to 20 but inside the bounds 5 to 25.
    add(cases, "points on vertices, faces, bounds, outside",
        example(
            {0,  10,      1,  20, 3, 20, 3,  12.5, 2,  20,  0.5,  17.5, 2,    15,   1, 12.5, 0, 15, 3.0000000000000004,
             15, -5e-324, 20, 1,  7, 1,  22, kNaN, 15, 0.5, kNaN, 0.5,  17.5, -0.0, 10}));
    // Entries 2 and 8 are both vertex 2, at (3, 10), in the first and second output. The points
    // with first coordinate 0, -0.0 and 0.5 lie in the cell from 0 to 1, which does not touch it;
    // (2, 10) lies halfway between it and vertex 1.
    std::vector<double> nonFinite = kV;
    nonFinite[2] = kInf;
    nonFinite[8] = kNaN;
    add(cases, "non-finite values at zero-weight vertices", example({0, 10, -0.0, 10, 0.5, 10, 2, 10}, nonFinite));
    std::vector<Argument> infinite = example({3, 20, 3, kInf, 1, 15});
    infinite[in::B] = matrix(2, 2, {0, 10, 3, kInf});
    infinite[in::N] = matrix(2, 1, {1, 1});
    infinite[in::V] = matrix(4, 1, {1, 2, 3, 4});
    infinite[in::U] = row({3, kInf});
    add(cases, "infinite breakpoint", infinite);
    // The second dimension's width, 1e308 - (-1e308), overflows to infinity, though both
    // breakpoints and the points between them are finite.
    add(cases, "cell wider than the largest double",
        {matrix(2, 2, {0, -1e308, 1, 1e308}), matrix(2, 1, {1, 1}), matrix(4, 1, {0, 1, 10, 11}), row({0, -1e308}),
         row({1, 1e308}), matrix(2, 3, {0.5, 0, 0.5, -1e308, 0.5, 1e308})});
    add(cases, "no points", example({}));
    std::vector<Argument> noOutputs = example({1, 15, 2, 12});
    noOutputs[in::V] = matrix(6, 0, {});
    add(cases, "no outputs", noOutputs);
    // With no dimensions the product of vertex counts is the empty product, 1, so V's second row
    // (7 and 8) is one more than the grid has.
    add(cases, "zero dimensions",
        {matrix(0, 2, {}), matrix(0, 1, {}), matrix(2, 2, {-0.0, 7.0, 2.5, 8.0}), row({}), row({}), matrix(0, 3, {})});
    std::vector<Argument> further = example({1, 20});
    further.push_back(scalar(99));
    add(cases, "a seventh argument and two result slots", further, 2);
    std::vector<Argument> five = example({1, 20});
    five.pop_back();
    add(cases, "five arguments", five);

    addBadGridCases(cases, "simplexInterp", example({1, 20}), {in::B, in::N, in::L, in::U, in::X}, 1);
    // The grid has (2 + 1) * (1 + 1) = 6 vertices, one more than the rows given.
    std::vector<Argument> fewRows = example({1, 20});
    fewRows[in::V] = matrix(5, 1, {1, 2, 3, 4, 5});
    add(cases, "too few vertex rows", fewRows);
    addBadArrayCases(cases, "simplexInterp", example({1, 20}), {in::B, in::N, in::V, in::L, in::U, in::X});
}

void randomCases(CaseList &cases)
{
    Values values(20261225);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = values.count(5), Q = values.count(4), P = values.count(9);
        const RandomGrid g = randomGrid(values, n, P);
        add(cases, "random " + std::to_string(trial),
            {matrix(n, g.K, g.B), matrix(n, 1, g.N), matrix(g.M, Q, values.vector(g.M * Q, -4.0, 4.0)), row(g.L),
             row(g.U), matrix(n, P, g.X)});
    }
}

} // namespace

void simplexInterpCases(CaseList &cases)
{
    namedCases(cases);
    randomCases(cases);
}

} // namespace cases
