// Cases of fitEngine's fits that call no pow, so that the two platforms
// must give the same bits (the case runner runs each job to its end and
// takes its results): log-creep fits of seeded records with the default
// structure, candidates on a held-out part, a state not at rest, skipped
// samples, a threshold the record never reaches, and refused options; and
// a power-creep fit without play operators (the linear model, no drift).
// The power-creep fits with operators follow each platform's pow; the
// module tests run them on both.
#include "cases.hpp"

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
    for (int k = 0; k < 5; ++k) {
        record(values, 300 + values.count(900), u, y);
        cases.push_back(fit("fitEngine logCreep, seeded record " + std::to_string(k), "logCreep", u, y,
                            {text("tau"), row({0.005 + 0.01 * k, 0.05})}));
    }
}

} // namespace cases
