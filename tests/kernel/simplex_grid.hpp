// A grid as the simplicial kernels take it, and its evaluation at points by
// the product kernel in a chosen variant or by the reference kernel, each
// with scratch sized exactly as the module sizes it.
#ifndef TOOLBOX_TESTS_SIMPLEX_GRID_HPP
#define TOOLBOX_TESTS_SIMPLEX_GRID_HPP

#include "simplex.hpp"
#include "simplex_reference.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Grid {
    int32_t n = 0, K = 0, M = 1, Q = 0;
    std::vector<double> N, B, L, U, V;
    double breakpoint(int32_t i, int32_t k) const { return B[size_t(i) + size_t(k) * n]; }
};

// How the product kernel evaluates: along a path, reading V by columns or
// from its copy by vertex rows, the points in one part or split into parts
// evaluated side by side.
struct Variant {
    simplex::Path path;
    bool rows;
    int32_t parts = 1;
};

// The product kernel on the n-by-P points X (P given where n is 0).
inline std::vector<double> evaluate(const Grid &g, const std::vector<double> &X, Variant variant, int32_t P = -1)
{
    if (P < 0) P = int32_t(X.size() / g.n);
    const size_t rowValues = variant.rows ? size_t(g.M) * g.Q : 0;
    std::vector<double> scratch((simplex::scratchBytes(g.n, g.K, rowValues, variant.parts) + sizeof(double) - 1) /
                                sizeof(double));
    std::vector<double> Y(size_t(g.Q) * P);
    simplex::interpolate(g.B.data(), g.N.data(), g.V.data(), g.L.data(), g.U.data(), X.data(), g.n, g.M, g.Q, P,
                         simplex::scratchLayout(scratch.data(), g.n, rowValues, variant.parts), Y.data(), variant.path);
    return Y;
}

// The reference kernel on the same points.
inline std::vector<double> evaluateReference(const Grid &g, const std::vector<double> &X, int32_t P = -1)
{
    if (P < 0) P = int32_t(X.size() / g.n);
    size_t bytes[reference::kScratchBuffers];
    reference::scratchBytes(g.n, g.K, bytes);
    std::vector<std::vector<double>> storage;
    void *blocks[reference::kScratchBuffers];
    for (int b = 0; b < reference::kScratchBuffers; ++b) {
        storage.emplace_back((bytes[b] + sizeof(double) - 1) / sizeof(double));
        blocks[b] = storage.back().data();
    }
    std::vector<double> Y(size_t(g.Q) * P);
    reference::interpolate(g.B.data(), g.N.data(), g.V.data(), g.L.data(), g.U.data(), X.data(), g.n, g.M, g.Q, P,
                           reference::Scratch(blocks), Y.data());
    return Y;
}

// The product kernel's vertex numbers and weights of the n-by-P points X,
// (n + 1)-by-P each; the numbers alone where withWeights is false (W then
// stays empty).
struct Simplices {
    std::vector<double> G, W;
};

inline Simplices vertexWeights(const Grid &g, const std::vector<double> &X, Variant variant, int32_t P = -1,
                               bool withWeights = true)
{
    if (P < 0) P = int32_t(X.size() / g.n);
    std::vector<double> scratch((simplex::scratchBytes(g.n, g.K, 0, variant.parts) + sizeof(double) - 1) /
                                sizeof(double));
    Simplices s;
    s.G.resize(size_t(g.n + 1) * P);
    if (withWeights) s.W.resize(s.G.size());
    simplex::vertexWeights(g.B.data(), g.N.data(), g.L.data(), g.U.data(), X.data(), g.n, P,
                           simplex::scratchLayout(scratch.data(), g.n, 0, variant.parts), s.G.data(),
                           withWeights ? s.W.data() : nullptr, variant.path);
    return s;
}

// The reference kernel's vertex numbers and weights of the same points.
inline Simplices vertexWeightsReference(const Grid &g, const std::vector<double> &X, int32_t P = -1)
{
    if (P < 0) P = int32_t(X.size() / g.n);
    size_t bytes[reference::kScratchBuffers];
    reference::scratchBytes(g.n, g.K, bytes);
    std::vector<std::vector<double>> storage;
    void *blocks[reference::kScratchBuffers];
    for (int b = 0; b < reference::kScratchBuffers; ++b) {
        storage.emplace_back((bytes[b] + sizeof(double) - 1) / sizeof(double));
        blocks[b] = storage.back().data();
    }
    Simplices s;
    s.G.resize(size_t(g.n + 1) * P);
    s.W.resize(s.G.size());
    reference::vertexWeights(g.B.data(), g.N.data(), g.L.data(), g.U.data(), X.data(), g.n, P,
                             reference::Scratch(blocks), s.G.data(), s.W.data());
    return s;
}

// The Q-by-P sums that the vertex numbers and weights give for the grid's
// V: for each output, +0.0 plus weight times vertex value, vertex by
// vertex in order, weights of 0 left out; 1e99 where a point's first
// vertex number is 0 (out of domain).
inline std::vector<double> combine(const Grid &g, const Simplices &s)
{
    const size_t rows = size_t(g.n) + 1, P = s.G.size() / rows;
    std::vector<double> Y(size_t(g.Q) * P);
    for (size_t p = 0; p < P; ++p)
        for (int32_t q = 0; q < g.Q; ++q) {
            double sum = 0.0;
            for (size_t k = 0; k < rows && s.G[p * rows] != 0.0; ++k) {
                const double w = s.W[k + p * rows];
                if (w != 0.0) sum = sum + w * g.V[size_t(s.G[k + p * rows]) - 1 + size_t(q) * g.M];
            }
            Y[q + p * g.Q] = s.G[p * rows] == 0.0 ? simplex::kOutOfDomain : sum;
        }
    return Y;
}

inline const Variant kVariants[] = {
    {simplex::Path::baseline, false},
    {simplex::Path::baseline, true},
    {simplex::Path::lanes, false},
    {simplex::Path::lanes, true},
    // Small calls in parts, some of them empty: each part is a thread, which
    // Wine starts slowly, so one such variant here; parallel_test.cpp splits
    // large calls every way.
    {simplex::Path::lanes, true, 5},
};

inline std::string variantLabel(const Variant &v)
{
    return std::string(v.path == simplex::Path::lanes ? "lanes" : "baseline") + (v.rows ? "_rows" : "_columns") +
           (v.parts > 1 ? "_in_" + std::to_string(v.parts) + "_parts" : "");
}

inline std::string variantName(const testing::TestParamInfo<Variant> &info)
{
    return variantLabel(info.param);
}

// Test listings name a variant as its test name does.
inline void PrintTo(const Variant &v, std::ostream *os)
{
    *os << variantLabel(v);
}

// Tests run on each variant; the lane path where the processor has it.
class SimplexVariants : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override
    {
        if (GetParam().path == simplex::Path::lanes && !simplex::laneSupport())
            GTEST_SKIP() << "no AVX2 on this processor";
    }
};

#endif
