// The C library on the differential check's cases, against the modules'
// outcomes of the same cases:
//   clib_cases CASES OUTCOMES [--pow POW]
// Every hysteresis case that its module accepted is set up as a model of
// the library, which refuses it exactly when a rule of creep.h says so (the
// status being one of the rules the case breaks), or gives the module's
// results to the bit: the inputs and the new state of a compensator, the
// state trajectory of a simulator, whose outputs must also be the model
// output formed from the module's trajectory. Cases whose arrays hold fewer
// elements than the model needs (a module reads some only for some sample
// counts) are left out.
//
// With --pow, for a platform other than the modules', POW lists the pow
// calls of the power-creep cases and the values the modules' platform gave
// (caserunner replay --trace): a case whose results differ from the
// modules' counts as traced to pow when the library, run again with those
// values of pow, gives the modules' results, and the pow calls whose values
// this platform does not share are listed. Results that differ only in the
// sign or payload of NaNs are listed too: a NaN that an operation creates
// (infinity minus infinity, after an overflow from values near the limits
// of double) has the sign bit set on x86-64 and clear on ARM.
// The program is linked with pow wrapped (--wrap=pow), so that it chooses
// the values of the library's pow calls. Exit 1 on any other difference.
#include "casefile.hpp"
#include "creep.h"
#include "signatures.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" double __real_pow(double base, double exponent);

namespace {

using cases::Argument;
using cases::Case;

// ---- pow, own or from the modules' platform ----

using PowKey = std::pair<uint64_t, uint64_t>;
std::map<PowKey, double> modulesPow;
std::map<PowKey, std::pair<double, double>> differingPow; // modules' value, own value
bool tabledPow = false, tableMissed = false;

PowKey keyOf(double base, double exponent)
{
    return {cases::bitsOf(base), cases::bitsOf(exponent)};
}

} // namespace

extern "C" double __wrap_pow(double base, double exponent)
{
    const double own = __real_pow(base, exponent);
    const auto found = modulesPow.find(keyOf(base, exponent));
    if (found != modulesPow.end() && cases::bitsOf(found->second) != cases::bitsOf(own))
        differingPow[found->first] = {found->second, own};
    if (!tabledPow) return own;
    if (found == modulesPow.end()) {
        tableMissed = true;
        return own;
    }
    return found->second;
}

namespace {

void readPowTable(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::string tag;
    while (in >> tag) {
        const double base = cases::readHex(in), exponent = cases::readHex(in), value = cases::readHex(in);
        modulesPow[keyOf(base, exponent)] = value;
    }
}

// ---- the cases as models of the library ----

// A count argument as the gateways convert it: truncated toward zero.
size_t countOf(const Argument &a)
{
    return a.values[0] > 0 ? size_t(a.values[0]) : 0;
}

bool finite(double x)
{
    return std::isfinite(x);
}

bool allFinite(const std::vector<double> &v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!finite(v[i])) return false;
    return true;
}

// The results to compare: a compensator's inputs and the state after the
// call, or a simulator's trajectory and outputs.
struct Results {
    std::vector<double> first, second;
};

// The statuses of the rules a case breaks (none: the library accepts it),
// and the library's answer.
struct Answer {
    std::set<creep_status> broken;
    creep_status status = CREEP_OK;
    Results results;
};

void rule(Answer &a, bool holds, creep_status status)
{
    if (!holds) a.broken.insert(status);
}

void weightRules(Answer &a, const std::vector<double> &w, size_t nPlay)
{
    rule(a, finite(w[0]) && w[0] > 0.0, CREEP_ERROR_WEIGHT);
    for (size_t i = 1; i <= nPlay; ++i) rule(a, finite(w[i]) && w[i] >= 0.0, CREEP_ERROR_WEIGHT);
}

void thresholdRules(Answer &a, const std::vector<double> &t, size_t n, bool positive)
{
    for (size_t i = 0; i < n; ++i)
        rule(a, finite(t[i]) && (positive ? t[i] > 0.0 : t[i] >= 0.0), CREEP_ERROR_THRESHOLD);
}

// The argument positions the simulator and the compensator of a family
// share by name.
struct LogPositions {
    int N, dt, r, a, nDec, tau, nPlay, nCreep, state, inputs;
};
namespace simLog = signature::simLogCreep;
namespace invLog = signature::invLogCreepLimited;
const LogPositions kSimLog{simLog::N,   simLog::DT,    simLog::R,      simLog::A,  simLog::NDEC,
                           simLog::TAU, simLog::NPLAY, simLog::NCREEP, simLog::X0, simLog::U},
    kInvLog{invLog::N,   invLog::DT,    invLog::R,      invLog::A,     invLog::NDEC,
            invLog::TAU, invLog::NPLAY, invLog::NCREEP, invLog::STATE, invLog::Y};
struct PowPositions {
    int N, dt, r, b, p, nPlay, state, inputs;
};
namespace simPow = signature::simPowCreep;
namespace invPow = signature::invPowCreepLimited;
const PowPositions kSimPow{simPow::N, simPow::DT,    simPow::R,  simPow::B,
                           simPow::P, simPow::NPLAY, simPow::X0, simPow::U},
    kInvPow{invPow::N, invPow::DT, invPow::R, invPow::B, invPow::P, invPow::NPLAY, invPow::Z, invPow::Y};

// A case's model: counts, arrays long enough for them, and the rules.
struct Model {
    bool complete = true;
    size_t N = 0, M = 0, nPlay = 0, nDec = 0, nCreep = 0;
    std::vector<double> r, a, w, c, state, inputs;
    creep_log_model log{};
    creep_pow_model pow{};
    bool limited = false;
    double uMin = 0.0, uMax = 0.0;
};

// The elements of an array argument the model needs, or none when it
// holds fewer.
std::vector<double> needed(Model &m, const Argument &a, size_t n)
{
    if (a.values.size() < n) {
        m.complete = false;
        return std::vector<double>(n, 0.0);
    }
    return std::vector<double>(a.values.begin(), a.values.begin() + std::ptrdiff_t(n));
}

Model logModel(const Case &c, bool simulator, Answer &answer)
{
    const std::vector<Argument> &g = c.args;
    const LogPositions &at = simulator ? kSimLog : kInvLog;
    Model m;
    m.N = countOf(g[at.N]);
    m.nDec = countOf(g[at.nDec]);
    m.nPlay = countOf(g[at.nPlay]);
    m.nCreep = countOf(g[at.nCreep]);
    m.M = m.nPlay + m.nDec * m.nCreep;
    const double dt = g[at.dt].values[0], tau = g[at.tau].values[0];
    m.r = needed(m, g[at.r], m.nPlay);
    m.a = needed(m, g[at.a], m.nCreep);
    // The simulators take no weights; the library's simulator forms the
    // output with these.
    m.w = simulator ? std::vector<double>(m.nPlay + 1, 1.0) : needed(m, g[invLog::W], m.nPlay + 1);
    m.c = simulator ? std::vector<double>(m.nCreep, 1.0) : needed(m, g[invLog::C], m.nCreep);
    m.state = needed(m, g[at.state], m.M);
    m.inputs = needed(m, g[at.inputs], simulator ? (m.N >= 1 ? m.N - 1 : 0) : m.N);
    m.log = {m.nPlay, m.nDec, m.nCreep, m.r.data(), m.a.data(), m.w.data(), m.c.data(), tau, dt};
    if (!simulator && g.size() >= size_t(invLog::COUNT)) {
        m.limited = true;
        m.uMin = g[invLog::UMIN].values[0];
        m.uMax = g[invLog::UMAX].values[0];
    }
    if (!m.complete) return m;

    rule(answer, m.nDec <= CREEP_MAX_DECADES, CREEP_ERROR_COUNT);
    rule(answer, finite(dt) && dt > 0.0, CREEP_ERROR_TIME);
    if (m.nDec >= 1 && m.nCreep >= 1) {
        rule(answer, finite(tau) && tau > 0.0 && finite(1.0 / tau), CREEP_ERROR_TIME);
        rule(answer, dt / tau < 2.0, CREEP_ERROR_UNSTABLE);
    }
    thresholdRules(answer, m.r, m.nPlay, false);
    thresholdRules(answer, m.a, m.nCreep, false);
    weightRules(answer, m.w, m.nPlay);
    rule(answer, allFinite(m.c, m.nCreep), CREEP_ERROR_WEIGHT);
    rule(answer, allFinite(m.state, m.M), CREEP_ERROR_STATE);
    rule(answer, allFinite(m.inputs, m.inputs.size()), CREEP_ERROR_INPUT);
    return m;
}

Model powModel(const Case &c, bool simulator, Answer &answer)
{
    const std::vector<Argument> &g = c.args;
    const PowPositions &at = simulator ? kSimPow : kInvPow;
    Model m;
    m.N = countOf(g[at.N]);
    m.nPlay = m.M = countOf(g[at.nPlay]);
    const double dt = g[at.dt].values[0], b = g[at.b].values[0], p = g[at.p].values[0];
    m.r = needed(m, g[at.r], m.nPlay);
    m.w = simulator ? std::vector<double>(m.nPlay + 1, 1.0) : needed(m, g[invPow::W], m.nPlay + 1);
    m.state = needed(m, g[at.state], m.M);
    m.inputs = needed(m, g[at.inputs], simulator ? (m.N >= 1 ? m.N - 1 : 0) : m.N);
    m.pow = {m.nPlay, m.r.data(), m.w.data(), b, p, dt};
    if (!simulator && g.size() >= size_t(invPow::COUNT)) {
        m.limited = true;
        m.uMin = g[invPow::UMIN].values[0];
        m.uMax = g[invPow::UMAX].values[0];
    }
    if (!m.complete) return m;

    rule(answer, finite(dt) && dt > 0.0, CREEP_ERROR_TIME);
    thresholdRules(answer, m.r, m.nPlay, true);
    weightRules(answer, m.w, m.nPlay);
    const double drift = b / (p - 1.0);
    rule(answer, finite(b) && finite(p) && p >= 0.0 && p != 1.0 && finite(drift) && drift >= 0.0 && finite(dt * drift),
         CREEP_ERROR_DRIFT);
    rule(answer, allFinite(m.state, m.M), CREEP_ERROR_STATE);
    rule(answer, allFinite(m.inputs, m.inputs.size()), CREEP_ERROR_INPUT);
    return m;
}

// ---- running the library ----

std::vector<double> memory;

void *memoryFor(size_t bytes)
{
    memory.assign(bytes / sizeof(double) + 1, 0.0);
    return memory.data();
}

// A compensator: the inputs for the desired outputs, and the new state.
creep_status compensate(creep_compensator *o, Model &m, Results &out)
{
    out.first.assign(m.N, 0.0);
    const creep_status s =
        m.limited ? creep_compensate_block_within(o, m.uMin, m.uMax, m.N, m.inputs.data(), out.first.data())
                  : creep_compensate_block(o, m.N, m.inputs.data(), out.first.data());
    if (s != CREEP_OK) return s;
    out.second.assign(m.M, 0.0);
    return creep_compensator_state(o, out.second.data());
}

// A simulator: the M-by-N trajectory of simLogCreep and simPowCreep, the
// columns before the last from the states of each step's output, the last
// the state after them; and the outputs in out.second.
creep_status simulate(creep_simulator *o, Model &m, Results &out)
{
    out.first.assign(m.M * m.N, 0.0);
    const size_t steps = m.N - 1;
    out.second.assign(steps, 0.0);
    const creep_status s = creep_simulate_block(o, steps, m.inputs.data(), out.second.data(), out.first.data());
    if (s != CREEP_OK) return s;
    return creep_simulator_state(o, out.first.data() + steps * m.M);
}

creep_status runLibrary(const std::string &module, Model &m, Results &out)
{
    const bool log = module.find("Log") != std::string::npos, simulator = module.rfind("sim", 0) == 0;
    size_t bytes = 0;
    creep_status s =
        log ? (simulator ? creep_log_simulator_memory(&m.log, &bytes) : creep_log_compensator_memory(&m.log, &bytes))
            : (simulator ? creep_pow_simulator_memory(&m.pow, &bytes) : creep_pow_compensator_memory(&m.pow, &bytes));
    if (s != CREEP_OK) return s;
    void *place = memoryFor(bytes);
    if (simulator) {
        creep_simulator *o;
        s = log ? creep_log_simulator_init(place, bytes, &m.log, m.state.data(), &o)
                : creep_pow_simulator_init(place, bytes, &m.pow, m.state.data(), &o);
        return s != CREEP_OK ? s : simulate(o, m, out);
    }
    creep_compensator *o;
    s = log ? creep_log_compensator_init(place, bytes, &m.log, m.state.data(), &o)
            : creep_pow_compensator_init(place, bytes, &m.pow, m.state.data(), &o);
    return s != CREEP_OK ? s : compensate(o, m, out);
}

// The model output of a simulation, from the module's trajectory X, formed
// as logCreepOutput and powCreepOutput form it.
std::vector<double> outputsOf(const Model &m, const std::vector<double> &X, bool log)
{
    std::vector<double> y;
    for (size_t j = 0; j + 1 < m.N; ++j) {
        const double *x = &X[j * m.M];
        double play = 0.0, creep = 0.0;
        for (size_t i = 0; i < m.nPlay; ++i) play = play + m.w[i + 1] * x[i];
        for (size_t k = 0; k < m.nCreep; ++k) {
            double sum = 0.0;
            for (size_t d = 0; d < m.nDec; ++d) sum = sum + x[m.nPlay + d * m.nCreep + k];
            creep = creep + m.c[k] * sum;
        }
        y.push_back(log ? (m.w[0] * m.inputs[j] + play) + creep : m.w[0] * m.inputs[j] + play);
    }
    return y;
}

// ---- the modules' outcomes ----

// The bits of the outcome line that starts with `head` ("result 0", ...).
bool outcomeBits(const cases::Block &b, const std::string &head, std::vector<double> &bits)
{
    for (const std::string &line : b.lines) {
        if (line.rfind(head + " ", 0) != 0) continue;
        std::istringstream fields(line.substr(head.size()));
        if (head.rfind("result", 0) == 0) {
            size_t rows, columns;
            fields >> rows >> columns;
        }
        bits.clear();
        for (std::string hex; fields >> hex;) bits.push_back(cases::fromBits(std::stoull(hex, nullptr, 16)));
        return true;
    }
    return false;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b, bool anyNaN = false)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cases::bitsOf(a[i]) != cases::bitsOf(b[i]) && !(anyNaN && std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// The modules' results of a case: the first result and, for compensators,
// the second one or the state argument advanced in place.
Results modulesResults(const Case &c, const cases::Block &b)
{
    Results r;
    outcomeBits(b, "result 0", r.first);
    if (c.module.rfind("inv", 0) == 0) {
        const int statePosition = c.module.find("Log") != std::string::npos ? kInvLog.state : kInvPow.state;
        if (!outcomeBits(b, "result 1", r.second))
            outcomeBits(b, "argument " + std::to_string(statePosition + 1), r.second);
    }
    return r;
}

void describeFirstDifference(const std::vector<double> &a, const std::vector<double> &b, const char *what)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (cases::bitsOf(a[i]) != cases::bitsOf(b[i])) {
            std::printf("  %s element %zu: library %.17g (%a), modules %.17g (%a)\n", what, i, a[i], a[i], b[i], b[i]);
            return;
        }
    if (a.size() != b.size()) std::printf("  %s: library %zu elements, modules %zu\n", what, a.size(), b.size());
}

const std::set<std::string> kModules = {"simLogCreep", "invLogCreep", "invLogCreepLimited",
                                        "simPowCreep", "invPowCreep", "invPowCreepLimited"};

} // namespace

int main(int argc, char **argv)
{
    if (!(argc == 3 || (argc == 5 && std::string(argv[3]) == "--pow"))) {
        std::fprintf(stderr, "usage: clib_cases CASES OUTCOMES [--pow POW]\n");
        return 2;
    }
    const bool powAllowed = argc == 5;
    if (powAllowed) readPowTable(argv[4]);
    const cases::CaseList list = cases::readCases(argv[1]);
    const std::vector<cases::Block> outcomes = cases::readBlocks(argv[2]);
    if (list.size() != outcomes.size()) {
        std::printf("%zu cases, %zu outcomes\n", list.size(), outcomes.size());
        return 1;
    }
    size_t accepted = 0, same = 0, traced = 0, nanOnly = 0, incomplete = 0, failures = 0;
    std::map<creep_status, size_t> refused;
    std::map<std::string, size_t> sameByModule;
    for (size_t i = 0; i < list.size(); ++i) {
        const Case &c = list[i];
        const cases::Block &b = outcomes[i];
        if (!kModules.count(c.module) || b.label != c.label) continue;
        bool raised = false;
        for (const std::string &line : b.lines) raised = raised || line.rfind("error ", 0) == 0;
        if (raised) continue;
        ++accepted;
        const bool log = c.module.find("Log") != std::string::npos, simulator = c.module.rfind("sim", 0) == 0;
        Answer answer;
        Model m = log ? logModel(c, simulator, answer) : powModel(c, simulator, answer);
        if (!m.complete || m.N == 0) {
            ++incomplete;
            continue;
        }
        differingPow.clear();
        tabledPow = false;
        answer.status = runLibrary(c.module, m, answer.results);
        if (answer.status != CREEP_OK || !answer.broken.empty()) {
            if (answer.broken.count(answer.status)) {
                ++refused[answer.status];
            } else {
                ++failures;
                std::printf("%s: the library answers %d (%s); the rules it breaks: %zu\n", c.label.c_str(),
                            int(answer.status), creep_status_text(answer.status), answer.broken.size());
            }
            continue;
        }
        const Results modules = modulesResults(c, b);
        const auto matches = [&](const Results &r, bool anyNaN) {
            return sameBits(r.first, modules.first, anyNaN) &&
                   sameBits(r.second, simulator ? outputsOf(m, modules.first, log) : modules.second, anyNaN);
        };
        if (matches(answer.results, false)) {
            ++same;
            ++sameByModule[c.module];
            continue;
        }
        if (powAllowed && matches(answer.results, true)) {
            ++nanOnly;
            std::printf("%s: differs only in the sign or payload of NaNs\n", c.label.c_str());
            continue;
        }
        if (powAllowed && !log) {
            const std::map<PowKey, std::pair<double, double>> differing = differingPow;
            tabledPow = true;
            tableMissed = false;
            Results replayed;
            runLibrary(c.module, m, replayed);
            tabledPow = false;
            if (!tableMissed && !differing.empty() && matches(replayed, true)) {
                ++traced;
                std::printf("%s: differs only through pow:\n", c.label.c_str());
                for (const auto &d : differing)
                    std::printf("  pow(%a, %a): modules %a, here %a\n", cases::fromBits(d.first.first),
                                cases::fromBits(d.first.second), d.second.first, d.second.second);
                continue;
            }
        }
        ++failures;
        std::printf("%s: the library's results differ from the modules'\n", c.label.c_str());
        describeFirstDifference(answer.results.first, modules.first, simulator ? "trajectory" : "inputs");
        describeFirstDifference(answer.results.second, simulator ? outputsOf(m, modules.first, log) : modules.second,
                                simulator ? "outputs" : "state");
    }
    size_t refusedCount = 0;
    for (const auto &r : refused) refusedCount += r.second;
    std::printf(
        "%zu hysteresis cases the modules accepted: %zu the same bits, %zu differing only through pow, %zu only "
        "in NaN signs or payloads, %zu refused as creep.h says, %zu without the arrays a model needs or without "
        "samples, %zu failed\n",
        accepted, same, traced, nanOnly, refusedCount, incomplete, failures);
    for (const auto &r : sameByModule) std::printf("  the same bits as %s: %zu\n", r.first.c_str(), r.second);
    for (const auto &r : refused) std::printf("  refused %zu: %s\n", r.second, creep_status_text(r.first));
    return failures != 0 || same == 0;
}
