// The differential check's program, built for Linux and for Windows:
//   caserunner generate CASES
//       writes every module's cases;
//   caserunner run CASES OUTCOMES
//       calls the modules, writes every result and argument bit, and the
//       verdict of each property a module's results must have (for
//       simplexWeights: its weights give simplexInterp's bits);
//   caserunner replay CASES OUTCOMES REPLAYS (--trace POW | --table POW)
//       replays the power-creep cases the modules accepted with this
//       platform's pow, tracing every pow call into POW (Linux); or (Windows)
//       with this platform's pow and once more with the values traced in
//       POW, listing the pow calls whose results differ;
//   caserunner compare LINUX WINDOWS LINUX_REPLAYS WINDOWS_REPLAYS
//       reports each difference; one is traced to pow when each module
//       matches its own platform's replay and the Windows replay with the
//       Linux pow values matches the Linux module. Differences only in the
//       sign or payload of NaN results are listed too. Exit 1 on any other,
//       or on a property that does not hold on either platform.
// Files are plain text with doubles as the hex digits of their bits, opened
// in binary mode so that both platforms read and write the same bytes.
#include "casefile.hpp"
#include "host.hpp"
#include "modulepath.hpp"
#include "signatures.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

using cases::Argument;
using cases::bitsOf;
using cases::Block;
using cases::Case;
using cases::fromBits;
using cases::hexOf;
using cases::readBlocks;
using cases::readCases;
using cases::readHex;
using cases::writeBits;

using ModuleMap = std::map<std::string, std::unique_ptr<mexhost::Module>>;

const mexhost::Module &loadedModule(ModuleMap &modules, const std::string &name)
{
    std::unique_ptr<mexhost::Module> &loaded = modules[name];
    if (!loaded) loaded.reset(new mexhost::Module(modulePath(name)));
    return *loaded;
}

std::string weightsGiveSimplexInterp(const Case &c, const mexhost::Outcome &o, ModuleMap &modules);

// replay is null for the modules that call no pow whose value the platforms
// may differ in: the log-creep cases keep to at most 23 decades, whose
// powers of ten are exact everywhere.
struct ModuleCases {
    const char *module;
    void (*generate)(cases::CaseList &); // null: another module's generator adds them
    cases::Replayed (*replay)(std::vector<Argument> &);
    int state; // the state argument a replay advances, or -1
    // The verdict on a property of the results of a call that succeeded,
    // "holds" or what fails; null: none to check.
    std::string (*property)(const Case &, const mexhost::Outcome &, ModuleMap &);
};

const ModuleCases kModules[] = {
    {"simLogCreep", cases::simLogCreepCases, nullptr, -1, nullptr},
    {"invLogCreep", cases::invLogCreepCases, nullptr, -1, nullptr},
    {"simPowCreep", cases::simPowCreepCases, cases::replaySimPowCreep, -1, nullptr},
    {"invPowCreep", cases::invPowCreepCases, cases::replayInvPowCreep, 7, nullptr},
    {"invPowCreepLimited", nullptr, cases::replayInvPowCreepLimited, 7, nullptr},
    {"simplexInterp", cases::simplexInterpCases, nullptr, -1, nullptr},
    {"simplexWeights", cases::simplexWeightsCases, nullptr, -1, weightsGiveSimplexInterp},
    {"fitEngine", cases::fitEngineCases, nullptr, -1, nullptr},
};

const ModuleCases *casesOf(const std::string &module)
{
    for (const ModuleCases &m : kModules)
        if (module == m.module) return &m;
    return nullptr;
}

// ---- the case file ----

int generate(const char *path)
{
    cases::CaseList list;
    for (const ModuleCases &m : kModules)
        if (m.generate) m.generate(list);
    cases::writeCases(path, list);
    return 0;
}

// ---- running the modules ----

mexhost::Array makeArray(const Argument &a)
{
    if (a.cls == MXHOST_DOUBLE && a.complexity == mxREAL && !a.sparse) return mexhost::doubles(a.m, a.n, a.values);
    mexhost::Array array = mexhost::makeArray(a.cls, a.complexity, a.sparse, a.m, a.n);
    if (a.cls == MXHOST_CHAR)
        for (size_t i = 0; i < a.values.size(); ++i) mxhostSetElement(array.get(), i, a.values[i], 0.0);
    return array;
}

// A fit of the compiled core, as its host runs it: the job started with
// the case's arguments, run to its end, its results taken. The outcome is
// that of the start when it fails, else that of the results.
mexhost::Outcome runFit(const mexhost::Module &engine, int nlhs, const std::vector<const mxArray *> &args)
{
    mexhost::Outcome started = engine.call(1, args);
    if (started.raised) return started;
    const mexhost::Array job = mexhost::doubles(mexhost::values(started.results[0].get()));
    const mexhost::Array run = mexhost::text("run"), seconds = mexhost::scalar(1.0), result = mexhost::text("result");
    while (true) {
        mexhost::Outcome o = engine.call(1, {run.get(), job.get(), seconds.get()});
        if (o.raised) return o;
        if (mexhost::values(o.results[0].get())[0] == 1.0) break;
    }
    return engine.call(nlhs, {result.get(), job.get()});
}

// For a simplexWeights call with both results: V of two outputs, seeded,
// with -0.0, infinities and subnormals (no NaN, whose sign and payload the
// compilers may propagate apart), through simplexInterp on the same grid
// and points, against weight times vertex value summed in order from +0.0,
// weights of 0 left out; a point whose first vertex number is 0 must get
// the out-of-domain value.
std::string weightsGiveSimplexInterp(const Case &c, const mexhost::Outcome &o, ModuleMap &modules)
{
    if (o.results.size() < 2) return "holds (no weights asked for)";
    const Argument &N = c.args[signature::simplexWeights::N];
    size_t M = 1;
    for (double count : N.values) M *= size_t(count) + 1;
    const size_t Q = 2, rows = N.m + 1, P = mxGetN(o.results[0].get());
    cases::Values draw(5);
    std::vector<double> V(M * Q);
    const double specials[] = {-0.0, INFINITY, -INFINITY, 5e-324, 1e308};
    for (double &v : V) v = draw.count(10) ? draw.uniform(-4.0, 4.0) : specials[draw.count(5)];

    std::vector<mexhost::Array> args;
    for (const Argument &a : c.args) args.push_back(makeArray(a));
    args.insert(args.begin() + signature::simplexInterp::V, mexhost::doubles(M, Q, V));
    const mexhost::Outcome interp = loadedModule(modules, "simplexInterp").call(1, mexhost::view(args));
    if (interp.raised) return "fails: simplexInterp refuses the call: " + interp.message;
    const double *G = mxGetPr(o.results[0].get()), *W = mxGetPr(o.results[1].get());
    const double *Y = mxGetPr(interp.results[0].get());
    for (size_t p = 0; p < P; ++p)
        for (size_t q = 0; q < Q; ++q) {
            double sum = 0.0;
            for (size_t k = 0; k < rows && G[p * rows] != 0.0; ++k)
                if (W[k + p * rows] != 0.0) sum = sum + W[k + p * rows] * V[size_t(G[k + p * rows]) - 1 + q * M];
            if (G[p * rows] == 0.0) sum = 1e99;
            if (bitsOf(sum) != bitsOf(Y[q + p * Q]))
                return "fails at point " + std::to_string(p + 1) + " output " + std::to_string(q + 1) +
                       ": weights give " + hexOf(sum) + ", simplexInterp " + hexOf(Y[q + p * Q]);
        }
    return "holds at " + std::to_string(P) + " points";
}

void writeResult(std::ostream &out, size_t k, size_t m, size_t n, const double *values)
{
    out << "result " << k << ' ' << m << ' ' << n;
    writeBits(out, values, m * n);
    out << '\n';
}

void writeArgument(std::ostream &out, size_t i, const double *values, size_t n)
{
    out << "argument " << i + 1;
    writeBits(out, values, n);
    out << '\n';
}

// For each case: the error or every result's size and bits, the bits of
// every double argument after the call, the scratch-memory balance, and
// the verdict on the module's property.
int run(const char *casePath, const char *outcomePath)
{
    std::ofstream out(outcomePath, std::ios::binary);
    ModuleMap modules;
    for (const Case &c : readCases(casePath)) {
        out << "case " << c.label << '\n';
        std::vector<mexhost::Array> args;
        for (const Argument &a : c.args) args.push_back(makeArray(a));
        const mexhost::Module &module = loadedModule(modules, c.module);
        const mexhost::Outcome o = c.module == "fitEngine" ? runFit(module, c.nlhs, mexhost::view(args))
                                                           : module.call(c.nlhs, mexhost::view(args));
        if (o.raised) out << "error " << o.identifier << ' ' << o.message << '\n';
        for (size_t k = 0; k < o.results.size(); ++k)
            if (const mxArray *r = o.results[k].get()) writeResult(out, k, mxGetM(r), mxGetN(r), mxGetPr(r));
        for (size_t i = 0; i < args.size(); ++i) {
            const mxArray *a = args[i].get();
            if (mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a))
                writeArgument(out, i, mxGetPr(a), mxGetNumberOfElements(a));
        }
        out << "memory " << o.mallocs << ' ' << o.frees << ' ' << o.leakedBlocks << '\n';
        const ModuleCases *m = casesOf(c.module);
        if (m && m->property && !o.raised) out << "property " << m->property(c, o, modules) << '\n';
    }
    return out ? 0 : 1;
}

// ---- outcome files: per case label, its lines ----

bool raised(const Block &b)
{
    for (const std::string &line : b.lines)
        if (line.rfind("error ", 0) == 0) return true;
    return false;
}

// The result and argument lines, which a replay reproduces.
std::vector<std::string> dataLines(const std::vector<std::string> &lines)
{
    std::vector<std::string> data;
    for (const std::string &line : lines)
        if (line.rfind("result ", 0) == 0 || line.rfind("argument ", 0) == 0) data.push_back(line);
    return data;
}

// ---- replays ----

using PowKey = std::pair<uint64_t, uint64_t>;
std::map<PowKey, double> powTable;
std::set<PowKey> missingPow;

double tracedPow(double base, double exponent)
{
    const double value = ::pow(base, exponent);
    powTable[{bitsOf(base), bitsOf(exponent)}] = value;
    return value;
}

// The value the other platform's pow gave; a call that platform never made
// (the replays went apart before pow) gets a marked NaN.
double tabledPow(double base, double exponent)
{
    const auto found = powTable.find({bitsOf(base), bitsOf(exponent)});
    if (found != powTable.end()) return found->second;
    missingPow.insert({bitsOf(base), bitsOf(exponent)});
    return fromBits(0x7FF8DEAD0000FEEDull);
}

// A compensator asked for two results returns the advanced state as the
// second and leaves its state argument as it was.
void writeReplay(std::ostream &out, const char *title, const ModuleCases &m, const Case &c, cases::PowFunction pow)
{
    std::vector<Argument> args = c.args;
    cases::replayPow = pow;
    const cases::Replayed r = m.replay(args);
    out << title << '\n';
    writeResult(out, 0, r.m, r.n, r.result.data());
    if (c.nlhs == 2 && m.state >= 0) {
        const Argument &state = args[size_t(m.state)];
        writeResult(out, 1, state.m, state.n, state.values.data());
        args[size_t(m.state)] = c.args[size_t(m.state)];
    }
    for (size_t i = 0; i < args.size(); ++i) writeArgument(out, i, args[i].values.data(), args[i].values.size());
}

int replay(const char *casePath, const char *outcomePath, const char *replayPath, const std::string &mode,
           const char *powPath)
{
    const bool tracing = mode == "--trace";
    if (!tracing) {
        std::ifstream in(powPath, std::ios::binary);
        std::string tag;
        while (in >> tag) {
            const double base = readHex(in), exponent = readHex(in), value = readHex(in);
            powTable[{bitsOf(base), bitsOf(exponent)}] = value;
        }
    }
    std::set<std::string> accepted;
    for (const Block &b : readBlocks(outcomePath))
        if (!raised(b)) accepted.insert(b.label);

    std::ofstream out(replayPath, std::ios::binary);
    for (const Case &c : readCases(casePath)) {
        const ModuleCases *m = casesOf(c.module);
        if (!m || !m->replay || !accepted.count(c.label)) continue;
        out << "case " << c.label << '\n';
        writeReplay(out, "own", *m, c, tracing ? tracedPow : static_cast<cases::PowFunction>(::pow));
        if (!tracing) writeReplay(out, "other", *m, c, tabledPow);
    }
    if (tracing) {
        std::ofstream pow(powPath, std::ios::binary);
        for (const auto &entry : powTable)
            pow << "pow " << hexOf(fromBits(entry.first.first)) << ' ' << hexOf(fromBits(entry.first.second)) << ' '
                << hexOf(entry.second) << '\n';
    } else {
        // The traced calls whose value this platform's pow does not share.
        for (const auto &entry : powTable) {
            const double base = fromBits(entry.first.first), exponent = fromBits(entry.first.second);
            const double own = ::pow(base, exponent);
            if (bitsOf(own) != bitsOf(entry.second))
                out << "pow " << hexOf(base) << ' ' << hexOf(exponent) << ' ' << hexOf(entry.second) << ' '
                    << hexOf(own) << '\n';
        }
        for (const PowKey &k : missingPow)
            out << "missing " << hexOf(fromBits(k.first)) << ' ' << hexOf(fromBits(k.second)) << '\n';
    }
    return out ? 0 : 1;
}

// ---- comparison ----

struct ReplayBlocks {
    std::vector<std::string> own, other;
};

std::map<std::string, ReplayBlocks> readReplays(const char *path, std::vector<std::string> &powLines)
{
    std::map<std::string, ReplayBlocks> replays;
    std::vector<std::string> *current = nullptr;
    std::ifstream in(path, std::ios::binary);
    std::string label;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("case ", 0) == 0) {
            label = line.substr(5);
            current = nullptr;
        } else if (line == "own") {
            current = &replays[label].own;
        } else if (line == "other") {
            current = &replays[label].other;
        } else if (line.rfind("pow ", 0) == 0 || line.rfind("missing ", 0) == 0) {
            powLines.push_back(line);
        } else if (current) {
            current->push_back(line);
        }
    }
    return replays;
}

std::string describe(const std::string &hex)
{
    char text[80];
    const double x = fromBits(std::stoull(hex, nullptr, 16));
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}

// Names the first element in which two lines of bits differ.
void reportDifference(const std::string &a, const std::string &b)
{
    std::istringstream sa(a), sb(b);
    std::vector<std::string> wa, wb;
    for (std::string w; sa >> w;) wa.push_back(w);
    for (std::string w; sb >> w;) wb.push_back(w);
    std::printf("  linux:   %s\n  windows: %s\n", a.substr(0, 160).c_str(), b.substr(0, 160).c_str());
    if (wa.empty() || wb.empty() || wa[0] != wb[0]) return;
    const size_t header = wa[0] == "result" ? 4 : wa[0] == "argument" ? 2 : wa.size();
    size_t i = 0;
    while (i < wa.size() && i < wb.size() && wa[i] == wb[i]) ++i;
    if (i >= header && i < wa.size() && i < wb.size())
        std::printf("  element %zu: linux %s, windows %s\n", i - header, describe(wa[i]).c_str(),
                    describe(wb[i]).c_str());
}

// Whether two outcomes differ at most in NaNs meeting NaNs: where both
// operands of an operation are NaN, which one's sign and payload the result
// carries depends on the compiler's operand order, which the two builds'
// code generators choose apart.
bool differOnlyInNaNs(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        std::istringstream sa(a[i]), sb(b[i]);
        std::string wa, wb;
        while (sa >> wa) {
            if (!(sb >> wb)) return false;
            if (wa == wb) continue;
            if (wa.size() != 16 || wb.size() != 16) return false;
            if (!std::isnan(fromBits(std::stoull(wa, nullptr, 16))) ||
                !std::isnan(fromBits(std::stoull(wb, nullptr, 16))))
                return false;
        }
        if (sb >> wb) return false;
    }
    return true;
}

void reportBlocks(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string la = i < a.size() ? a[i] : "(none)", lb = i < b.size() ? b[i] : "(none)";
        if (la != lb) {
            reportDifference(la, lb);
            return;
        }
    }
}

int compare(const char *linuxPath, const char *windowsPath, const char *linuxReplayPath, const char *windowsReplayPath)
{
    const std::vector<Block> a = readBlocks(linuxPath), b = readBlocks(windowsPath);
    std::vector<std::string> powLines, unused;
    const std::map<std::string, ReplayBlocks> linuxReplays = readReplays(linuxReplayPath, unused);
    const std::map<std::string, ReplayBlocks> windowsReplays = readReplays(windowsReplayPath, powLines);
    if (a.size() != b.size() || a.empty()) {
        std::printf("the runs hold %zu and %zu cases\n", a.size(), b.size());
        return 1;
    }
    size_t traced = 0, nanOnly = 0, unexplained = 0, failedProperties = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label) {
            std::printf("the runs went out of step at %s\n", a[i].label.c_str());
            return 1;
        }
        for (const Block *run : {&a[i], &b[i]})
            for (const std::string &line : run->lines)
                if (line.rfind("property fails", 0) == 0) {
                    ++failedProperties;
                    std::printf("%s (%s): %s\n", a[i].label.c_str(), run == &a[i] ? "linux" : "windows", line.c_str());
                }
        if (a[i].lines == b[i].lines) continue;
        const auto la = linuxReplays.find(a[i].label), wa = windowsReplays.find(a[i].label);
        const bool replayed = la != linuxReplays.end() && wa != windowsReplays.end() &&
                              la->second.own == dataLines(a[i].lines) && wa->second.own == dataLines(b[i].lines);
        if (replayed && wa->second.other == dataLines(a[i].lines)) {
            ++traced;
            continue;
        }
        if (differOnlyInNaNs(a[i].lines, b[i].lines) ||
            (replayed && differOnlyInNaNs(wa->second.other, dataLines(a[i].lines)))) {
            ++nanOnly;
            std::printf("%s: differs only in the sign or payload of NaNs%s\n", a[i].label.c_str(),
                        differOnlyInNaNs(a[i].lines, b[i].lines) ? "" : " once the pow calls are aligned");
            continue;
        }
        ++unexplained;
        std::printf("%s:\n", a[i].label.c_str());
        reportBlocks(a[i].lines, b[i].lines);
    }
    for (const std::string &line : powLines) {
        std::istringstream fields(line);
        std::string tag, base, exponent, linuxValue, windowsValue;
        fields >> tag >> base >> exponent >> linuxValue >> windowsValue;
        if (tag == "missing")
            std::printf("pow(%s, %s) was called only on Windows\n", describe(base).c_str(), describe(exponent).c_str());
        else
            std::printf("pow(%s, %s): linux %s, windows %s\n", describe(base).c_str(), describe(exponent).c_str(),
                        describe(linuxValue).c_str(), describe(windowsValue).c_str());
    }
    std::printf("%zu cases compared: %zu differ only through the %zu pow calls listed, %zu only in NaN signs or "
                "payloads, %zu otherwise; %zu properties fail\n",
                a.size(), traced, powLines.size(), nanOnly, unexplained, failedProperties);
    return unexplained != 0 || failedProperties != 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "generate" && argc == 3) return generate(argv[2]);
        if (command == "run" && argc == 4) return run(argv[2], argv[3]);
        if (command == "replay" && argc == 7 &&
            (std::string(argv[5]) == "--trace" || std::string(argv[5]) == "--table"))
            return replay(argv[2], argv[3], argv[4], argv[5], argv[6]);
        if (command == "compare" && argc == 6) return compare(argv[2], argv[3], argv[4], argv[5]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "caserunner: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: caserunner generate CASES | run CASES OUTCOMES |\n"
                         "  replay CASES OUTCOMES REPLAYS --trace|--table POW |\n"
                         "  compare LINUX WINDOWS LINUX_REPLAYS WINDOWS_REPLAYS\n");
    return 2;
}
