// Points split into parts evaluated side by side: the bits of one part for
// every number of parts, on a grid large enough that each part has lanes
// and a rest; how the parts are cut; how many a call makes within the
// processors and the cap CREEP_THREADS sets.
#include "simplex_grid.hpp"
#include "bits.hpp"
#include "environment.hpp"

#include <atomic>
#include <thread>
#include <random>

namespace {

// Three dimensions of 20 uneven intervals, four outputs, and P points of
// which some lie outside the bounds or are NaN.
struct LargeCase {
    Grid g;
    std::vector<double> X;
    // The number of points. X holds P points of g.n coordinates each, so coordinate i of point p
    // is at i + p * g.n.
    int32_t P;
};

LargeCase largeCase(int32_t P)
{
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    LargeCase c;
    Grid &g = c.g;
    // K counts breakpoints, one more than the 20 intervals, so the grid has 21 * 21 * 21 = 9261
    // vertices.
    g.n = 3, g.K = 21, g.Q = 4, g.M = 21 * 21 * 21;
    g.N.assign(3, 20.0);
    g.B.resize(size_t(g.n) * g.K);
    for (int32_t i = 0; i < g.n; ++i) {
        double b = -1.0;
        // The running sum climbs by at least 0.05 a step, so each dimension's breakpoints strictly
        // increase at uneven distances. Breakpoint k of dimension i is stored at i + k * n.
        for (int32_t k = 0; k < g.K; ++k) g.B[size_t(i) + size_t(k) * g.n] = b += 0.05 + unit(rng);
    }
    for (int32_t i = 0; i < g.n; ++i) {
        g.L.push_back(g.breakpoint(i, 0));
        g.U.push_back(g.breakpoint(i, 20));
    }
    g.V.resize(size_t(g.M) * g.Q);
    for (double &v : g.V) v = unit(rng) * 8 - 4;
    c.P = P;
    c.X.resize(size_t(g.n) * P);
    // The NaN case is tested first: points 0, 101, 202 are NaN in all three coordinates, while
    // points 37 and 74 lie 1 above the upper bound in each. Point 3737, a multiple of both, would
    // be NaN. The rest are drawn between the bounds.
    for (int32_t p = 0; p < P; ++p)
        for (int32_t i = 0; i < g.n; ++i)
            c.X[size_t(i) + size_t(p) * g.n] = p % 101 == 0  ? std::numeric_limits<double>::quiet_NaN()
                                               : p % 37 == 0 ? g.U[i] + 1
                                                             : g.L[i] + (g.U[i] - g.L[i]) * unit(rng);
    return c;
}

TEST(SimplexParts, EveryNumberOfPartsGivesTheBitsOfOne)
{
    const LargeCase c = largeCase(int32_t(3 * simplex::kPointsPerPart + 13));
    for (simplex::Path path : {simplex::Path::baseline, simplex::Path::lanes}) {
        for (bool rows : {false, true}) {
            // The one-part result is taken afresh for each path and layout, so only the number of
            // parts differs within a comparison.
            const std::vector<double> one = evaluate(c.g, c.X, {path, rows, 1}, c.P);
            const Simplices weighed = vertexWeights(c.g, c.X, {path, rows, 1}, c.P);
            for (int32_t parts : {2, 3, 7, 8, parallel::kMaxParts}) {
                SCOPED_TRACE(variantLabel({path, rows, parts}));
                EXPECT_TRUE(sameBits(evaluate(c.g, c.X, {path, rows, parts}, c.P), one));
                const Simplices s = vertexWeights(c.g, c.X, {path, rows, parts}, c.P);
                EXPECT_TRUE(sameBits(s.G, weighed.G));
                EXPECT_TRUE(sameBits(s.W, weighed.W));
            }
        }
    }
}

TEST(SimplexParts, PartsAreWholeGroupsThatCoverThePointsOnce)
{
    // With fewer items than parts some parts are empty, so neighbouring begins may coincide; hence
    // the comparison below allows equality.
    for (int32_t items : {0, 1, 5, 4096, 100003})
        for (int32_t parts : {1, 2, 3, 8, 64}) {
            SCOPED_TRACE(testing::Message() << items << " items, " << parts << " parts");
            EXPECT_EQ(parallel::partBegin(items, parts, 0, 4), 0);
            // The end is the item count itself, not rounded to a group of 4: of 100003 items, the
            // 3 beyond the last whole group still belong to a part.
            EXPECT_EQ(parallel::partBegin(items, parts, parts, 4), items);
            for (int32_t part = 1; part < parts; ++part) {
                const int32_t begin = parallel::partBegin(items, parts, part, 4);
                EXPECT_EQ(begin % 4, 0);
                EXPECT_LE(parallel::partBegin(items, parts, part - 1, 4), begin);
            }
        }
}

TEST(SimplexParts, RunPartsRunsEachPartOnce)
{
    for (int32_t parts : {1, 2, 5, parallel::kMaxParts}) {
        // Atomic because parts may run on several threads at once. The counters start at zero.
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        const auto part = [&](int32_t k) { ++runs[size_t(k)]; };
        parallel::runParts(parts, part);
        for (int32_t k = 0; k < parts; ++k) EXPECT_EQ(runs[size_t(k)].load(), 1) << parts << " parts, part " << k;
    }
}

// A guard as a host without exceptions installs one: a part that fails
// stops there; the failure is raised once, on the calling thread, after
// every part has ended.
struct GuardedRun {
    // Taken in the constructor, so a GuardedRun must be built on the thread that calls runParts.
    std::thread::id caller;
    // The part's body counts in runs, the guard in ended once that body has returned.
    std::vector<std::atomic<int>> runs, ended;
    int failuresRaised = 0;
    // The part the guard reports as failed, or -1 for none.
    int32_t failing;
    explicit GuardedRun(int32_t parts, int32_t failing_)
        : caller(std::this_thread::get_id()), runs(size_t(parts)), ended(size_t(parts)), failing(failing_)
    {
    }
};
// The guard's two lambdas capture nothing, so they reach the current run through this pointer.
GuardedRun *guardedRun = nullptr;
// Set by a part's body and read by the guard on the same thread just after; being per thread,
// parts running side by side do not overwrite each other's number.
thread_local int32_t partOfThread = -1;

TEST(SimplexParts, AGuardedFailureIsRaisedOnceOnTheCallingThreadAfterEveryPart)
{
    // The body never throws: a failure is simulated by returning false for the chosen part.
    parallel::partGuard = {[](void (*part)(void *), void *context) {
                               part(context);
                               guardedRun->ended[size_t(partOfThread)]++;
                               return partOfThread != guardedRun->failing;
                           },
                           [] {
                               EXPECT_EQ(std::this_thread::get_id(), guardedRun->caller);
                               // Checked inside the raising callback, since a count taken after
                               // runParts returns could not show that the failure had waited for
                               // the other parts.
                               for (const std::atomic<int> &e : guardedRun->ended) EXPECT_EQ(e.load(), 1);
                               ++guardedRun->failuresRaised;
                           }};
    for (int32_t parts : {2, 5, parallel::kMaxParts})
        for (int32_t failing : {-1, 0, parts - 1}) {
            GuardedRun run(parts, failing);
            guardedRun = &run;
            const auto part = [&](int32_t k) {
                ++run.runs[size_t(k)];
                partOfThread = k;
            };
            parallel::runParts(parts, part);
            SCOPED_TRACE(testing::Message() << parts << " parts, part " << failing << " failing");
            for (int32_t k = 0; k < parts; ++k) EXPECT_EQ(run.runs[size_t(k)].load(), 1) << "part " << k;
            EXPECT_EQ(run.failuresRaised, failing >= 0 ? 1 : 0);
        }
    // The guard is global and run is gone by now, so both are cleared before another test calls
    // runParts.
    parallel::partGuard = {nullptr, nullptr};
    guardedRun = nullptr;
}

TEST(SimplexParts, TheProcessorsAndCreepThreadsCapTheParts)
{
    const int32_t processors = parallel::processorCount();
    const int64_t minimum = simplex::kPointsPerPart, many = 1000 * minimum;
    // Expected counts depend on the host: a cap of 3 gives 2 parts on two processors and 3 on
    // eight.
    const auto capped = [&](int32_t cap) { return std::min(std::min(processors, cap), parallel::kMaxParts); };
    // Work limits the count as well: 2 * minimum items allow two parts even under a cap of 3, and
    // one item fewer allows only one. Zero, negative or malformed settings give one part.
    const struct {
        const char *env;
        int64_t items;
        int32_t parts;
    } cases[] = {
        {nullptr, many, capped(parallel::kMaxParts)},
        {"", many, capped(parallel::kMaxParts)},
        {"1", many, 1},
        {"3", many, capped(3)},
        {"3", 2 * minimum, capped(2)},
        {"100000", many, capped(parallel::kMaxParts)},
        {"0", many, 1},
        {"-2", many, 1},
        {"two", many, 1},
        {"2x", many, 1},
        {nullptr, 2 * minimum - 1, 1}, // too little work for two parts
        {nullptr, 0, 1},
    };
    for (const auto &c : cases) {
        setCreepThreads(c.env);
        EXPECT_EQ(parallel::partsFor(c.items, minimum), c.parts)
            << "CREEP_THREADS " << (c.env ? c.env : "unset") << ", " << c.items << " items";
    }
    // Unset again, so that the last case's setting does not reach later tests in this process.
    setCreepThreads(nullptr);
    EXPECT_GE(processors, 1);
}

} // namespace
