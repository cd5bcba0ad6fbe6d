// simplexInterp under the fuzzer: Y = simplexInterp(B, N, V, L, U, X) is
// Q-by-P (Q the columns of V, P those of X); it reads its first six
// arguments, ignores further ones and writes only the first result slot.
#include "harness.hpp"

#include <algorithm>
#include <cmath>

namespace {

enum { IN_B, IN_N, IN_V, IN_L, IN_U, IN_X, IN_COUNT };

constexpr uint64_t kIndexLimit = uint64_t(1) << 31;

// Breakpoint row `row` of the n-by-K matrix B is finite and rises strictly
// over its first `columns` columns.
bool validBreakpoints(const double *B, uint64_t n, uint64_t row, uint64_t columns)
{
    for (uint64_t k = 0; k < columns; ++k)
        if (!std::isfinite(B[row + k * n]) || (k > 0 && !(B[row + k * n] > B[row + (k - 1) * n]))) return false;
    return true;
}

fuzz::Expectation expect(const fuzz::Call &call)
{
    fuzz::Expectation e;
    if (call.nrhs < IN_COUNT) {
        e.faults.push_back({fuzz::kCallCountId, 0});
        return e;
    }
    fuzz::Rules rules(call, e);
    for (int position = 0; position < IN_COUNT; ++position) rules.array(position);
    if (!rules.clean()) return e;

    const uint64_t n = mxGetM(rules.arg(IN_N)), K = mxGetN(rules.arg(IN_B));
    const uint64_t M = mxGetM(rules.arg(IN_V)), Q = mxGetN(rules.arg(IN_V)), P = mxGetN(rules.arg(IN_X));
    // Positions inside the module are signed 32-bit.
    const unsigned __int128 nK = (unsigned __int128)n * K, MQ = (unsigned __int128)M * Q;
    const unsigned __int128 nP = (unsigned __int128)n * P, QP = (unsigned __int128)Q * P;
    const unsigned __int128 sizes[] = {n, K, M, Q, P, nK, MQ, nP, QP, (unsigned __int128)n * (n + 1)};
    for (unsigned __int128 s : sizes)
        if (s >= kIndexLimit) rules.sizeFault();
    if (mxGetM(rules.arg(IN_B)) != n) rules.fault(fuzz::kShapeId, IN_B);
    if (mxGetM(rules.arg(IN_X)) != n) rules.fault(fuzz::kShapeId, IN_X);
    for (int position : {IN_N, IN_L, IN_U}) rules.atLeast(position, n);
    if (!rules.clean()) return e;

    const double *N = mxGetPr(rules.arg(IN_N));
    for (uint64_t i = 0; i < n; ++i)
        if (!(N[i] >= 0 && N[i] < double(kIndexLimit) && N[i] == double(int64_t(N[i])))) {
            rules.fault(fuzz::kValueId, IN_N);
            return e;
        }
    // K covers the largest interval count (at least one column, also with
    // no dimensions), V one row per grid vertex.
    uint64_t largest = 0;
    unsigned __int128 vertices = 1;
    for (uint64_t i = 0; i < n; ++i) {
        largest = std::max(largest, uint64_t(N[i]));
        vertices = std::min<unsigned __int128>(vertices * (uint64_t(N[i]) + 1), kIndexLimit);
    }
    if (K < largest + 1)
        rules.fault(fuzz::kLengthId, IN_B);
    else
        for (uint64_t i = 0; i < n; ++i)
            if (!validBreakpoints(mxGetPr(rules.arg(IN_B)), n, i, uint64_t(N[i]) + 1))
                rules.fault(fuzz::kValueId, IN_B);
    if (M < vertices) rules.fault(fuzz::kLengthId, IN_V);
    rules.result(Q, P);
    return e;
}

const fuzz::Module kModule = {"simplexInterp", {"B", "N", "V", "L", "U", "X"}, expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
