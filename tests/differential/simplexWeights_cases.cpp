// simplexWeights cases: the worked and edge cases of its kernel and module
// tests, expressed as calls with both results, then seeded random grids
// (randomGrid). The case runner also checks, for each call that succeeds,
// that the weights and vertex numbers give simplexInterp's bits.
#include "cases.hpp"
#include "signatures.hpp"

#include <cmath>
#include <limits>

namespace cases {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace in = signature::simplexWeights;

// simplexInterp's grid of two dimensions: breakpoints 0, 1, 3 and 10, 20;
// bounds wider than the grid in dimension 1.
std::vector<Argument> example(const std::vector<double> &points)
{
    return {matrix(2, 3, {0, 10, 1, 20, 3, kNaN}), matrix(2, 1, {2, 1}), row({0, 5}), row({3, 25}),
            matrix(2, points.size() / 2, points)};
}

void add(CaseList &cases, const std::string &label, const std::vector<Argument> &args, int nlhs = 2)
{
    cases.push_back({"simplexWeights " + label, "simplexWeights", nlhs, args});
}

void namedCases(CaseList &cases)
{
    const std::vector<double> points = {
        0,  10,      1,  20, 3, 20, 3,  12.5, 2,  20,  0.5,  17.5, 2,    15,   1, 12.5, 0, 15, 3.0000000000000004,
        15, -5e-324, 20, 1,  7, 1,  22, kNaN, 15, 0.5, kNaN, 0.5,  17.5, -0.0, 10};
    add(cases, "points on vertices, faces, bounds, outside", example(points));
    add(cases, "vertex numbers alone", example(points), 1);
    add(cases, "cell wider than the largest double",
        {matrix(2, 2, {0, -1e308, 1, 1e308}), matrix(2, 1, {1, 1}), row({0, -1e308}), row({1, 1e308}),
         matrix(2, 3, {0.5, 0, 0.5, -1e308, 0.5, 1e308})});
    add(cases, "normalised coordinate rounding to 1",
        {row({-1, 1e-17}), scalar(1), scalar(-1), scalar(1e-17), row({std::nextafter(1e-17, 0.0), -0.5, 0})});
    add(cases, "no points", example({}));
    add(cases, "zero dimensions", {matrix(0, 2, {}), matrix(0, 1, {}), row({}), row({}), matrix(0, 3, {})});
    std::vector<Argument> further = example({1, 20});
    further.push_back(scalar(99));
    add(cases, "a sixth argument and three result slots", further, 3);
    std::vector<Argument> four = example({1, 20});
    four.pop_back();
    add(cases, "four arguments", four);

    addBadGridCases(cases, "simplexWeights", example({1, 20}), {in::B, in::N, in::L, in::U, in::X}, 2);
    std::vector<double> wide(2 * 65536);
    for (size_t k = 0; k < 65536; ++k) wide[2 * k] = wide[2 * k + 1] = double(k);
    std::vector<Argument> tooMany = example({1, 20});
    tooMany[in::B] = matrix(2, 65536, wide);
    tooMany[in::N] = matrix(2, 1, {65535, 65535});
    add(cases, "more grid vertices than 32-bit positions reach", tooMany);
    addBadArrayCases(cases, "simplexWeights", example({1, 20}), {in::B, in::N, in::L, in::U, in::X});
}

void randomCases(CaseList &cases)
{
    Values values(20261227);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = values.count(5), P = values.count(9);
        const RandomGrid g = randomGrid(values, n, P);
        add(cases, "random " + std::to_string(trial),
            {matrix(n, g.K, g.B), matrix(n, 1, g.N), row(g.L), row(g.U), matrix(n, P, g.X)});
    }
}

} // namespace

void simplexWeightsCases(CaseList &cases)
{
    namedCases(cases);
    randomCases(cases);
}

} // namespace cases
