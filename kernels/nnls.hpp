// Least squares with sign constraints: x minimising |C*x - d| subject to
// x[i] >= 0 for every constrained i, the others free, by the active-set
// method of Lawson and Hanson (Solving Least Squares Problems, 1974, ch.
// 23): variables join the passive set one at a time, the one whose
// gradient most favours growing, and the unconstrained solution over the
// passive set is taken as far as it stays feasible. Free variables are
// passive from the start and never leave. Eigen has no such solver.
//
// Two measures keep it exact where columns are badly scaled or nearly
// dependent: it works on columns of unit norm (the signs, and so the
// constraints, are unchanged), and the gradient is formed from the
// residual that the passive set's QR factor leaves, d - Q*Q'*d, rather
// than from d - C*x, whose large cancelling terms would swamp gradients
// of the size such columns give.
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

struct PassiveFit {
    Vector x;        // zero outside the passive set
    Vector residual; // d - C*x, from the QR factor
};

// The unconstrained least-squares solution over the columns marked in
// passive, zero elsewhere.
inline PassiveFit passiveSolution(const Matrix &C, const Vector &d, const std::vector<bool> &passive)
{
    std::vector<Index> columns;
    for (Index j = 0; j < C.cols(); ++j)
        if (passive[size_t(j)]) columns.push_back(j);
    PassiveFit fit{Vector::Zero(C.cols()), d};
    if (columns.empty()) return fit;
    Matrix Cp(C.rows(), Index(columns.size()));
    for (size_t k = 0; k < columns.size(); ++k) Cp.col(Index(k)) = C.col(columns[k]);
    const Eigen::ColPivHouseholderQR<Matrix> qr(Cp);
    const Vector z = qr.solve(d);
    for (size_t k = 0; k < columns.size(); ++k) fit.x(columns[k]) = z(Index(k));
    Vector rotated = qr.householderQ().adjoint() * d;
    rotated.head(qr.rank()).setZero();
    fit.residual = qr.householderQ() * rotated;
    return fit;
}

// free[i] marks the variables without a sign constraint (empty: none).
inline NonnegativeSolution nonnegativeLeastSquares(const Matrix &C, const Vector &d, const std::vector<bool> &free = {})
{
    const Index n = C.cols();
    std::vector<bool> isFree(size_t(n), false), passive(size_t(n), false);
    for (size_t i = 0; i < free.size() && i < size_t(n); ++i) isFree[i] = passive[i] = free[i];
    Vector norms = C.colwise().norm().transpose();
    for (Index j = 0; j < n; ++j)
        if (norms(j) == 0.0) norms(j) = 1.0;
    const Matrix unit = C * norms.cwiseInverse().asDiagonal();
    // Gradients below this are rounding: with unit columns a gradient is
    // the residual's component along a column, known to a few eps*|d|.
    // Nearly dependent columns give curvatures so small that any larger
    // tolerance stops short of the least residual; a variable that enters
    // on rounding alone is rejected below.
    const double tolerance = DBL_EPSILON * d.norm();
    PassiveFit current = passiveSolution(unit, d, passive);
    Vector &x = current.x;
    const int limit = 3 * int(n) + 3;
    int iterations = 0;
    // Variables whose entry gave them no positive value, as rounding can
    // where columns are nearly dependent: they are not tried again until
    // the solution moves, or the method would try them forever.
    std::vector<bool> rejected(size_t(n), false);
    bool converged = true;
    while (true) {
        const Vector gradient = unit.transpose() * current.residual;
        Index enter = -1;
        for (Index j = 0; j < n; ++j)
            if (!passive[size_t(j)] && !rejected[size_t(j)] && gradient(j) > tolerance &&
                (enter < 0 || gradient(j) > gradient(enter)))
                enter = j;
        if (enter < 0) break;
        if (++iterations > limit) {
            converged = false;
            break;
        }
        passive[size_t(enter)] = true;
        bool entered = true;
        while (true) {
            PassiveFit trial = passiveSolution(unit, d, passive);
            const Vector &z = trial.x;
            if (entered && z(enter) <= 0.0) {
                passive[size_t(enter)] = false;
                rejected[size_t(enter)] = true;
                break;
            }
            if (entered) rejected.assign(size_t(n), false);
            entered = false;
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
                current = trial;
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
    return {x.cwiseQuotient(norms), converged};
}

} // namespace fitting

#endif
