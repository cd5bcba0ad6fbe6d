// Least squares with sign constraints: x minimising |C*x - d| subject to
// x[i] >= 0 for every constrained i, the others free, by the active-set
// method of Lawson and Hanson (Solving Least Squares Problems, 1974, ch.
// 23): variables join the passive set one at a time, the one whose
// gradient most favours growing, and the unconstrained solution over the
// passive set is taken as far as it stays feasible. Free variables are
// passive from the start and never leave. Eigen has no such solver.
#ifndef TOOLBOX_FITTING_NNLS_HPP
#define TOOLBOX_FITTING_NNLS_HPP

#include "eigen.hpp"

#include <float.h>
#include <math.h>
#include <vector>

namespace fitting {

struct NonnegativeSolution {
    Vector x;
    bool converged; // false when the iteration limit stopped it
};

// The unconstrained least-squares solution over the columns marked in
// passive, zero elsewhere.
inline Vector passiveSolution(const Matrix &C, const Vector &d, const std::vector<bool> &passive)
{
    std::vector<Index> columns;
    for (Index j = 0; j < C.cols(); ++j)
        if (passive[size_t(j)]) columns.push_back(j);
    Vector x = Vector::Zero(C.cols());
    if (columns.empty()) return x;
    Matrix Cp(C.rows(), Index(columns.size()));
    for (size_t k = 0; k < columns.size(); ++k) Cp.col(Index(k)) = C.col(columns[k]);
    const Vector z = Cp.colPivHouseholderQr().solve(d);
    for (size_t k = 0; k < columns.size(); ++k) x(columns[k]) = z(Index(k));
    return x;
}

// free[i] marks the variables without a sign constraint (empty: none).
inline NonnegativeSolution nonnegativeLeastSquares(const Matrix &C, const Vector &d, const std::vector<bool> &free = {})
{
    const Index n = C.cols();
    std::vector<bool> isFree(size_t(n), false), passive(size_t(n), false);
    for (size_t i = 0; i < free.size() && i < size_t(n); ++i) isFree[i] = passive[i] = free[i];
    // The tolerance of MATLAB's and Octave's lsqnonneg.
    const double tolerance =
        10.0 * DBL_EPSILON * C.cwiseAbs().colwise().sum().maxCoeff() * double(C.rows() > n ? C.rows() : n);
    Vector x = passiveSolution(C, d, passive);
    const int limit = 3 * int(n) + 3;
    int iterations = 0;
    while (true) {
        const Vector gradient = C.transpose() * (d - C * x);
        Index enter = -1;
        for (Index j = 0; j < n; ++j)
            if (!passive[size_t(j)] && gradient(j) > tolerance && (enter < 0 || gradient(j) > gradient(enter)))
                enter = j;
        if (enter < 0) return {x, true};
        if (++iterations > limit) return {x, false};
        passive[size_t(enter)] = true;
        while (true) {
            const Vector z = passiveSolution(C, d, passive);
            // Feasible: every constrained passive variable positive.
            double step = 1.0;
            bool feasible = true;
            for (Index j = 0; j < n; ++j)
                if (passive[size_t(j)] && !isFree[size_t(j)] && z(j) <= 0.0) {
                    feasible = false;
                    const double t = x(j) / (x(j) - z(j));
                    if (t < step) step = t;
                }
            if (feasible) {
                x = z;
                break;
            }
            // As far toward z as every constrained variable stays at 0 or
            // above; those that reach 0 leave the passive set.
            x = x + step * (z - x);
            for (Index j = 0; j < n; ++j)
                if (passive[size_t(j)] && !isFree[size_t(j)] && x(j) <= tolerance) {
                    passive[size_t(j)] = false;
                    x(j) = 0.0;
                }
        }
    }
}

} // namespace fitting

#endif
