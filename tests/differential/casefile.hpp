// The differential check's files, which every program that answers its
// cases reads: the case file (calls of the modules) and outcome files (per
// case label, its lines: an error, results, arguments after the call).
// Plain text with doubles as the hex digits of their bits, opened in binary
// mode so that every platform reads and writes the same bytes.
#ifndef TOOLBOX_TESTS_CASEFILE_HPP
#define TOOLBOX_TESTS_CASEFILE_HPP

#include "cases.hpp"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace cases {

uint64_t bitsOf(double x);
double fromBits(uint64_t b);
std::string hexOf(double x);
double readHex(std::istream &in);
// Each value as a space and its 16 hex digits.
void writeBits(std::ostream &out, const double *values, size_t n);

void writeCases(const char *path, const CaseList &list);
CaseList readCases(const char *path);

struct Block {
    std::string label;
    std::vector<std::string> lines;
};

std::vector<Block> readBlocks(const char *path);

} // namespace cases

#endif
