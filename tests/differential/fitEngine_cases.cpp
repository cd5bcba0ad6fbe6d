// Cases of fitEngine's fits that call no pow, so that the two platforms
// must give the same bits (the case runner runs each job to its end and
// takes its results): log-creep fits of seeded records with the default
// structure, candidates on a held-out part, a state not at rest, skipped
// samples, a threshold the record never reaches, and refused options;
// fitCreep's search without play operators; a power-creep fit without them
// (the linear model, no drift); and map fits (no pow there): on 1-D to 3-D
// grids with points outside, weights, lambda candidates, samples that
// leave combinations open, one cell of eight dimensions, and refused
// samples.
// The power-creep fits with operators follow each platform's pow; the
// module tests run them on both.
#include "cases.hpp"
#include "signatures.hpp"

#include <algorithm>
#include <cmath>

namespace cases {

namespace {

// A record of a stage swept in swings of seeded size, held at the
// reversals: a linear gain, a rate-independent loop (a smoothed play) and
// a slow lag, with seeded noise.
void record(Values &values, size_t N, std::vector<double> &u, std::vector<double> &y)
{
    u.assign(N, 0.0);
    y.assign(N, 0.0);
    double target = 0.0, position = 0.0, play = 0.0, lag = 0.0;
    for (size_t j = 0; j < N; ++j) {
        if (j % 150 == 0) target = values.uniform(0.0, 10.0);
        position += (target - position) * 0.05;
        u[j] = position;
        if (u[j] - play > 1.0) play = u[j] - 1.0;
        if (u[j] - play < -1.0) play = u[j] + 1.0;
        lag += (u[j] - lag) * 0.01;
        y[j] = 0.7 * u[j] + 0.2 * play + 0.05 * lag + 0.002 * values.uniform(-1.0, 1.0);
    }
}

Case fit(const std::string &label, const char *kind, const std::vector<double> &u, const std::vector<double> &y,
         std::vector<Argument> options, int nlhs = 8)
{
    Case c{label, "fitEngine", nlhs, {text(kind), row(u), row(y), scalar(1e-3)}};
    for (Argument &o : options) c.args.push_back(o);
    return c;
}

// fitEngine('simplexMap', B, N, L, U, X, Y, options...) over n-by-K
// breakpoints, with P seeded points spread a little beyond the bounds and
// samples of a smooth map of them plus seeded noise.
Case mapFit(const std::string &label, Values &values, const std::vector<double> &B, const std::vector<double> &N,
            const std::vector<double> &L, const std::vector<double> &U, size_t P, std::vector<Argument> options)
{
    const size_t n = N.size(), K = B.size() / n;
    std::vector<double> X(n * P), Y(P);
    for (size_t p = 0; p < P; ++p) {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double span = U[i] - L[i];
            X[p * n + i] = values.uniform(L[i] - 0.05 * span, U[i] + 0.05 * span);
            sum += std::sin(X[p * n + i] * double(i + 1));
        }
        Y[p] = sum + 0.01 * values.uniform(-1.0, 1.0);
    }
    Case c{label,
           "fitEngine",
           9,
           {text("simplexMap"), matrix(n, K, B), matrix(n, 1, N), row(L), row(U), matrix(n, P, X), row(Y)}};
    for (Argument &o : options) c.args.push_back(o);
    return c;
}

} // namespace

void fitEngineCases(CaseList &cases)
{
    Values values(23);
    std::vector<double> u, y;
    record(values, 1200, u, y);
    const std::vector<double> state = {0.2, -0.1, 0.4, 0.0, 0.3};
    cases.push_back(fit("fitEngine logCreep, default structure", "logCreep", u, y, {}));
    cases.push_back(fit("fitEngine logCreep, candidates held out, skipped samples", "logCreep", u, y,
                        {text("tau"), row({0.003, 0.01, 0.03}), text("nDec"), row({1, 2}), text("skip"), scalar(100),
                         text("holdout"), scalar(0.2)}));
    cases.push_back(fit("fitEngine logCreep, thresholds and dead zones given, a state not at rest", "logCreep", u, y,
                        {text("r"), row({0.5, 1.0, 2.0}), text("a"), row({0.0, 0.2}), text("nDec"), scalar(1),
                         text("x0"), row(state)}));
    cases.push_back(fit("fitEngine logCreep, a threshold the record never reaches", "logCreep", u, y,
                        {text("r"), row({1.0, 50.0})}));
    cases.push_back(fit("fitEngine logCreep, an unstable creep step", "logCreep", u, y, {text("tau"), scalar(3e-4)}));
    cases.push_back(fit("fitEngine logCreep, an unknown option", "logCreep", u, y, {text("tau0"), scalar(1)}));
    cases.push_back(fit("fitEngine powCreep, no play operators", "powCreep", u, y, {text("r"), row({})}, 7));
    // Without play operators the power-creep candidate is the linear
    // model, whose fit calls no pow.
    cases.push_back(fit("fitEngine creep, no play operators", "creep", u, y,
                        {text("r"), row({}), text("tau"), row({0.003, 0.01})}, 13));
    cases.push_back(fit("fitEngine creep, no play operator counted", "creep", u, y, {text("nPlay"), scalar(0)}, 13));
    for (int k = 0; k < 5; ++k) {
        record(values, 300 + values.count(900), u, y);
        cases.push_back(fit("fitEngine logCreep, seeded record " + std::to_string(k), "logCreep", u, y,
                            {text("tau"), row({0.005 + 0.01 * k, 0.05})}));
    }

    const std::vector<double> B2 = {0, 0, 0.5, 0.3, 1.5, 1, 2, 2, 4, 0};
    cases.push_back(mapFit("fitEngine simplexMap, 1-D, uneven breakpoints", values, {0, 0.1, 0.5, 2, 2.25, 3}, {5}, {0},
                           {3}, 60, {}));
    cases.push_back(mapFit("fitEngine simplexMap, 2-D, weights and lambda candidates", values, B2, {4, 3}, {0, 0},
                           {4, 2}, 400,
                           {text("lambda"), row({1e-5, 1e-3, 0.1}), text("holdout"), scalar(0.25), text("weights"),
                            row(std::vector<double>(400, 2.0))}));
    cases.push_back(mapFit("fitEngine simplexMap, 3-D", values, {0, 10, -1, 1, 20, 0, 1.5, 25, 1, 4, 30, 0}, {3, 3, 2},
                           {0, 10, -1}, {4, 30, 1}, 300, {text("lambda"), scalar(1e-2)}));
    cases.push_back(mapFit("fitEngine simplexMap, 2-D, three samples", values, B2, {4, 3}, {0, 0}, {4, 2}, 3, {}));
    std::vector<double> cell(16, 0.0);
    std::fill(cell.begin() + 8, cell.end(), 1.0);
    cases.push_back(mapFit("fitEngine simplexMap, one cell of 8 dimensions", values, cell, std::vector<double>(8, 1.0),
                           std::vector<double>(8, 0.0), std::vector<double>(8, 1.0), 200, {}));
    cases.push_back(mapFit("fitEngine simplexMap, a lambda of 0", values, B2, {4, 3}, {0, 0}, {4, 2}, 50,
                           {text("lambda"), scalar(0)}));
    cases.push_back(
        mapFit("fitEngine simplexMap, samples of another count", values, B2, {4, 3}, {0, 0}, {4, 2}, 50, {}));
    cases.back().args[1 + signature::simplexMapFit::Y] = row({1, 2, 3}); // after the command
}

} // namespace cases
