// What the paired benchmarks share: work to time, the pairing of two
// works run alternately, goals, and the table of the medians of the paired
// ratios against the goals, printed after the runs.
#ifndef TOOLBOX_BENCH_PAIRED_HPP
#define TOOLBOX_BENCH_PAIRED_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pairing {

// Something to time: run() handles `samples` samples.
struct Work {
    std::function<void()> run;
    double samples;
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

// Runs a and b alternately, in turns a-b and b-a, timing each run. The
// counters hold each one's median time per sample and the medians of the
// runs' ratio a/b and difference a - b per sample.
inline void paired(benchmark::State &state, const Work &a, const Work &b)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ta, tb, ratio, difference;
    auto time = [](const Work &w) {
        const Clock::time_point start = Clock::now();
        w.run();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / w.samples;
    };
    for (auto _ : state) {
        const bool aFirst = ta.size() % 2 == 0;
        const double first = time(aFirst ? a : b), second = time(aFirst ? b : a);
        ta.push_back(aFirst ? first : second);
        tb.push_back(aFirst ? second : first);
        ratio.push_back(ta.back() / tb.back());
        difference.push_back(ta.back() - tb.back());
    }
    state.counters["ns"] = median(ta);
    state.counters["against_ns"] = median(tb);
    state.counters["ratio"] = median(ratio);
    state.counters["difference_ns"] = median(difference);
}

struct Goal {
    std::string what, name, against;
    double goal; // 0: no goal, a bound
    bool difference;
};

// Registers the benchmark of a paired with b, under the goal's name.
inline void add(std::vector<Goal> &goals, const Goal &g, const Work &a, const Work &b)
{
    benchmark::RegisterBenchmark(g.name.c_str(), [a, b](benchmark::State &s) {
        paired(s, a, b);
    })->Unit(benchmark::kMillisecond);
    goals.push_back(g);
}

// Keeps the counters of every run, by benchmark.
class Table : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                for (const auto &counter : run.counters)
                    runs_[run.run_name.function_name][counter.first].push_back(counter.second.value);
    }

    // The median over the runs of a benchmark's counter.
    double value(const std::string &name, const std::string &counter) const
    {
        const auto found = runs_.find(name);
        if (found == runs_.end()) return NAN;
        const auto values = found->second.find(counter);
        return values == found->second.end() ? NAN : median(values->second);
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> runs_;
};

inline void printLine(const Table &t, const Goal &g)
{
    char measured[32], wanted[32] = "", verdict[16] = "";
    const double ratio = t.value(g.name, "ratio"), difference = t.value(g.name, "difference_ns");
    if (g.difference)
        std::snprintf(measured, sizeof measured, "%+.0f ns", difference);
    else
        std::snprintf(measured, sizeof measured, "%.2fx", ratio);
    if (g.goal > 0) {
        std::snprintf(wanted, sizeof wanted, g.difference ? "<= %+.0f ns" : "<= %.1fx", g.goal);
        std::snprintf(verdict, sizeof verdict, "%s", (g.difference ? difference : ratio) <= g.goal ? "met" : "missed");
    }
    std::printf("| %s | %.1f | %s | %.1f | %s | %s | %s |\n", g.what.c_str(), t.value(g.name, "ns"), g.against.c_str(),
                t.value(g.name, "against_ns"), measured, wanted, verdict);
}

// Runs the benchmarks that registerBenchmarks registers, then prints the
// table of their goals.
inline int runBenchmarks(int argc, char **argv, std::vector<Goal> (*registerBenchmarks)())
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<Goal> goals = registerBenchmarks();
    Table table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();

    std::printf("\n| measured (ns per sample, medians of paired runs) | ns | against | ns | ratio | goal | |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const Goal &g : goals) printLine(table, g);
    return 0;
}

} // namespace pairing

#endif
