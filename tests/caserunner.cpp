// The differential check's program, built for Linux and for Windows:
//   caserunner generate CASES          writes every module's cases
//   caserunner run CASES OUTCOMES      calls the modules, writes every bit
//   caserunner compare LINUX WINDOWS   reports each difference, exit 1 if any
// Files are plain text with doubles as the hex digits of their bits, opened
// in binary mode so that both platforms read and write the same bytes.
#include "cases.hpp"
#include "host.hpp"
#include "modulepath.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using cases::Argument;
using cases::Case;

// One generator per module.
void (*const kGenerators[])(cases::CaseList &) = {
    cases::simLogCreepCases,
    cases::invLogCreepCases,
};

// Copies the bytes with memcpy because reading a double through a uint64_t pointer would break the
// aliasing rules. 1.0 gives 3ff0000000000000, and 0.0 and -0.0 stay distinct.
uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double fromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Each value brings its own leading space, so the words continue a header already on the line, and
// n = 0 adds nothing.
void writeBits(std::ostream &out, const double *values, size_t n)
{
    char hex[24];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, " %016" PRIx64, bitsOf(values[i]));
        out << hex;
    }
}

// One word stands for class, complexity and sparsity, and the first match wins: a complex int32
// argument is written as int32, a complex sparse double as complex.
const char *kindName(const Argument &a)
{
    if (a.cls == MXHOST_SINGLE) return "single";
    if (a.cls == MXHOST_INT32) return "int32";
    if (a.complexity == mxCOMPLEX) return "complex";
    return a.sparse ? "sparse" : "double";
}

int generate(const char *path)
{
    std::ofstream out(path, std::ios::binary);
    cases::CaseList list;
    for (auto generateCases : kGenerators) generateCases(list);
    for (const Case &c : list) {
        // The label has a line to itself, so it may contain spaces; the call line below it is
        // split at white space by run.
        out << "case " << c.label << "\ncall " << c.module << ' ' << c.nlhs << ' ' << c.args.size() << '\n';
        for (const Argument &a : c.args) {
            out << kindName(a) << ' ' << a.m << ' ' << a.n;
            writeBits(out, a.values.data(), a.values.size());
            out << '\n';
        }
    }
    return out ? 0 : 1;
}

// Only the kind double takes its values from the line, m * n words of them. Each other kind is
// rebuilt from its class, flags and size alone, and values that generate wrote for it are not read
// back.
mexhost::Array makeArgument(std::istream &line)
{
    std::string kind;
    size_t m = 0, n = 0;
    line >> kind >> m >> n;
    if (kind == "double") {
        std::vector<double> values(m * n);
        for (double &x : values) {
            std::string hex;
            line >> hex;
            // A missing or malformed word makes stoull throw, which ends the command through the
            // handler in main.
            x = fromBits(std::stoull(hex, nullptr, 16));
        }
        return mexhost::doubles(m, n, values);
    }
    const mxhostClass cls = kind == "single" ? MXHOST_SINGLE : kind == "int32" ? MXHOST_INT32 : MXHOST_DOUBLE;
    return mexhost::makeArray(cls, kind == "complex" ? mxCOMPLEX : mxREAL, kind == "sparse", m, n);
}

// For each case: the error or every result's size and bits, the bits of
// every double argument after the call, and the scratch-memory balance.
int run(const char *casePath, const char *outcomePath)
{
    std::ifstream in(casePath, std::ios::binary);
    std::ofstream out(outcomePath, std::ios::binary);
    // A module is loaded at its first case and kept until the run ends, so its later cases call
    // the same loaded instance.
    std::map<std::string, std::unique_ptr<mexhost::Module>> modules;
    std::string line;
    while (std::getline(in, line)) {
        // After the announced number of argument lines a new case must begin; other text means
        // that the reader has lost its place.
        if (line.rfind("case ", 0) != 0) return 1;
        out << line << '\n';
        std::getline(in, line);
        // Skips the five characters of "call ".
        std::istringstream call(line.substr(5));
        std::string module;
        int nlhs = 0;
        size_t nargs = 0;
        call >> module >> nlhs >> nargs;
        std::vector<mexhost::Array> args;
        for (size_t i = 0; i < nargs && std::getline(in, line); ++i) {
            std::istringstream argument(line);
            args.push_back(makeArgument(argument));
        }
        // The lookup creates an empty pointer for a new name, and the reference lets the next line
        // fill the map's own entry.
        std::unique_ptr<mexhost::Module> &loaded = modules[module];
        if (!loaded) loaded.reset(new mexhost::Module(modulePath(module)));
        const mexhost::Outcome o = loaded->call(nlhs, mexhost::view(args));
        if (o.raised) out << "error " << o.identifier << ' ' << o.message << '\n';
        for (size_t k = 0; k < o.results.size(); ++k) {
            // k stays the output position, so a result left uncreated shows as a gap in the
            // numbering.
            if (!o.results[k]) continue;
            const mxArray *r = o.results[k].get();
            out << "result " << k << ' ' << mxGetM(r) << ' ' << mxGetN(r);
            writeBits(out, mxGetPr(r), mxGetNumberOfElements(r));
            out << '\n';
        }
        for (size_t i = 0; i < args.size(); ++i) {
            const mxArray *a = args[i].get();
            // writeBits reads m * n real doubles, which just the full real double arrays hold.
            if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) continue;
            out << "argument " << i + 1;
            writeBits(out, mxGetPr(a), mxGetNumberOfElements(a));
            out << '\n';
        }
        out << "memory " << o.mallocs << ' ' << o.frees << ' ' << o.leakedBlocks << '\n';
    }
    return out ? 0 : 1;
}

std::vector<std::string> readLines(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string describe(const std::string &hex)
{
    char text[80];
    const double x = fromBits(std::stoull(hex, nullptr, 16));
    // 17 significant digits identify a double uniquely, and %a shows its bits without rounding.
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}

// Names the first element in which two lines of bits differ.
void reportDifference(const std::string &label, const std::string &a, const std::string &b)
{
    std::istringstream sa(a), sb(b);
    std::vector<std::string> wa, wb;
    for (std::string w; sa >> w;) wa.push_back(w);
    for (std::string w; sb >> w;) wb.push_back(w);
    size_t i = 0;
    while (i < wa.size() && i < wb.size() && wa[i] == wb[i]) ++i;
    std::printf("%s:\n  linux:   %s\n  windows: %s\n", label.c_str(), a.substr(0, 200).c_str(),
                b.substr(0, 200).c_str());
    // A result line has four words before its values (result, k, rows, columns) and an argument
    // line two. For other lines the header covers the whole line, so no element is named.
    const size_t header = wa[0] == "result" ? 4 : wa[0] == "argument" ? 2 : wa.size();
    if (i >= header && i < wa.size() && i < wb.size() && wa[0] == wb[0])
        std::printf("  element %zu: linux %s, windows %s\n", i - header, describe(wa[i]).c_str(),
                    describe(wb[i]).c_str());
}

int compare(const char *linuxPath, const char *windowsPath)
{
    const std::vector<std::string> a = readLines(linuxPath), b = readLines(windowsPath);
    size_t caseCount = 0, differing = 0;
    std::string label;
    bool labelDiffers = false;
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string &la = i < a.size() ? a[i] : std::string(), &lb = i < b.size() ? b[i] : std::string();
        if (la.rfind("case ", 0) == 0) {
            ++caseCount;
            label = la;
            labelDiffers = false;
        }
        if (la == lb) continue;
        // Counts cases, not lines: three differing lines under one label raise the count once.
        if (!labelDiffers) ++differing;
        labelDiffers = true;
        reportDifference(label, la, lb);
        // A case header that differs means that one run wrote more lines than the other or had
        // other cases, so later lines would be paired wrongly.
        if (la.rfind("case ", 0) == 0 || lb.rfind("case ", 0) == 0) {
            std::printf("the two runs went out of step; stopping\n");
            return 1;
        }
    }
    std::printf("%zu cases compared, %zu differ\n", caseCount, differing);
    // Comparing no cases counts as a failure too, so two empty outcome files do not pass.
    return caseCount == 0 || differing != 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // Each command needs its exact number of arguments; otherwise control falls through to the
    // usage text and exit status 2.
    try {
        if (command == "generate" && argc == 3) return generate(argv[2]);
        if (command == "run" && argc == 4) return run(argv[2], argv[3]);
        if (command == "compare" && argc == 4) return compare(argv[2], argv[3]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "caserunner: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: caserunner generate CASES | run CASES OUTCOMES | compare LINUX WINDOWS\n");
    return 2;
}
