/*
 * Stores cases as text and reads them back with each double's exact bits. A case is a label line,
 * a call line ending in the argument count, and one line per argument; readCases takes them in the
 * order writeCases puts them out, so the two must change together. readBlocks interprets just the
 * label lines and keeps the others as raw text.
 */
#include "casefile.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cases {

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

std::string hexOf(double x)
{
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, bitsOf(x));
    return hex;
}

double readHex(std::istream &in)
{
    std::string hex;
    in >> hex;
    // A missing word leaves the string empty and stoull throws, so a line with too few values ends
    // the reading instead of yielding zeros.
    return fromBits(std::stoull(hex, nullptr, 16));
}

void writeBits(std::ostream &out, const double *values, size_t n)
{
    for (size_t i = 0; i < n; ++i) out << ' ' << hexOf(values[i]);
}

namespace {

const char *kindName(const Argument &a)
{
    // The class is tested before complexity and sparsity, so "complex" and "sparse" are left to
    // mean doubles, as readCases maps them back.
    if (a.cls == MXHOST_CHAR) return "char";
    if (a.cls == MXHOST_SINGLE) return "single";
    if (a.cls == MXHOST_INT32) return "int32";
    if (a.complexity == mxCOMPLEX) return "complex";
    return a.sparse ? "sparse" : "double";
}

} // namespace

void writeCases(const char *path, const CaseList &list)
{
    std::ofstream out(path, std::ios::binary);
    for (const Case &c : list) {
        out << "case " << c.label << "\ncall " << c.module << ' ' << c.nlhs << ' ' << c.args.size() << '\n';
        for (const Argument &a : c.args) {
            out << kindName(a) << ' ' << a.m << ' ' << a.n;
            writeBits(out, a.values.data(), a.values.size());
            out << '\n';
        }
    }
    if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

CaseList readCases(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    CaseList list;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) != 0) throw std::runtime_error("malformed case file at: " + line);
        Case c;
        c.label = line.substr(5);
        std::getline(in, line);
        // "call " is five characters long, like "case ", hence the same offset.
        std::istringstream call(line.substr(5));
        size_t nargs = 0;
        call >> c.module >> c.nlhs >> nargs;
        for (size_t i = 0; i < nargs && std::getline(in, line); ++i) {
            std::istringstream fields(line);
            std::string kind;
            Argument a;
            fields >> kind >> a.m >> a.n;
            a.cls = kind == "single"  ? MXHOST_SINGLE
                    : kind == "int32" ? MXHOST_INT32
                    : kind == "char"  ? MXHOST_CHAR
                                      : MXHOST_DOUBLE;
            a.complexity = kind == "complex" ? mxCOMPLEX : mxREAL;
            a.sparse = kind == "sparse";
            // The other kinds get their size but no values, matching what badArray builds. A
            // 2-by-3 double takes six words from its line.
            if (kind == "double" || kind == "char") {
                a.values.resize(a.m * a.n);
                for (double &x : a.values) x = readHex(fields);
            }
            c.args.push_back(a);
        }
        list.push_back(c);
    }
    return list;
}

std::vector<Block> readBlocks(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Block> blocks;
    for (std::string line; std::getline(in, line);) {
        // Lines ahead of the first label belong to no block and are dropped.
        if (line.rfind("case ", 0) == 0)
            blocks.push_back({line.substr(5), {}});
        else if (!blocks.empty())
            blocks.back().lines.push_back(line);
    }
    return blocks;
}

} // namespace cases
