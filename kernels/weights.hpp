// The weights of a model whose output is linear in them once its states
// are simulated: y = T*theta over regressor columns T, with theta >= 0
// except where a weight is free, and theta[0] (the linear gain w(1)) > 0,
// the conditions under which the compensators' one-pass inverse is exact.
// Everything is computed from the factor of [T y] (factor.hpp), so a fit
// never needs the regressors again.
#ifndef TOOLBOX_FITTING_WEIGHTS_HPP
#define TOOLBOX_FITTING_WEIGHTS_HPP

#include "factor.hpp"
#include "nnls.hpp"

#include <math.h>
#include <vector>

namespace fitting {

// Why a fit gives no model.
enum class Outcome {
    fitted,
    constantInput, // the record's input is constant (no thresholds follow)
    zeroOutput,    // y is zero over the samples fitted
    notExcited,    // the regressor of `term` is zero or nearly a combination of the others
    noLinearGain,  // the best fit has w(1) = 0
};

struct Status {
    Outcome outcome = Outcome::fitted;
    int term = -1; // for notExcited: the weight's index
    bool ok() const { return outcome == Outcome::fitted; }
};

// The factor of columns `which` of the rows behind the triangle t (the
// last of them usually y).
inline Matrix columnFactor(const Matrix &t, const std::vector<int> &which)
{
    Matrix columns(t.rows(), Index(which.size()));
    for (size_t k = 0; k < which.size(); ++k) columns.col(Index(k)) = t.col(which[k]);
    RowFactor f(int(which.size()));
    f.absorb(columns);
    return f.triangle();
}

// |T*theta - y|^2 over the rows behind the triangle t of [T y], theta
// holding one coefficient per column of T.
inline double squaredResidual(const Matrix &t, const Vector &theta)
{
    const Index k = theta.size();
    Vector v(k + 1);
    v.head(k) = theta;
    v(k) = -1.0;
    return (t.triangularView<Eigen::Upper>() * v).squaredNorm();
}

struct WeightFit {
    Status status;
    Vector theta;            // the weights
    std::vector<bool> bound; // held at zero by their bound
    double relativeMisfit;   // |T*theta - y|^2 / |y|^2
    bool converged = true;   // the active-set iteration ended within its limit
};

// theta over the rows behind the triangle t of [T y] (columns of T first,
// y last). free marks weights without a sign constraint. With check set,
// a record that does not determine a weight, or gives no positive linear
// gain, gives a Status instead of weights: a zero y first, then the first
// zero column, then a column that the ones before it in a pivoted QR of
// the unit columns almost span (a diagonal element below 1e-9 of the
// first), then a w(1) of zero. Columns and y are scaled to unit norm
// first, so that the tolerances are relative.
inline WeightFit fitWeights(const Matrix &t, const std::vector<bool> &free, bool check)
{
    const Index k = t.cols() - 1;
    WeightFit fit;
    fit.theta = Vector::Zero(k);
    fit.bound.assign(size_t(k), false);
    fit.relativeMisfit = 1.0;
    const double yNorm = t.col(k).norm();
    Vector scale(k);
    for (Index j = 0; j < k; ++j) scale(j) = t.col(j).head(j + 1).norm();
    if (check) {
        if (yNorm == 0.0) {
            fit.status.outcome = Outcome::zeroOutput;
            return fit;
        }
        for (Index j = 0; j < k; ++j)
            if (scale(j) == 0.0) {
                fit.status = {Outcome::notExcited, int(j)};
                return fit;
            }
        if (k > 0) {
            Matrix unit = t.topLeftCorner(k, k);
            for (Index j = 0; j < k; ++j) unit.col(j) /= scale(j);
            const Eigen::ColPivHouseholderQR<Matrix> qr(unit);
            const Matrix &r = qr.matrixQR();
            for (Index j = 0; j < k; ++j)
                if (fabs(r(j, j)) <= 1e-9 * fabs(r(0, 0))) {
                    fit.status = {Outcome::notExcited, int(qr.colsPermutation().indices()(j))};
                    return fit;
                }
        }
    }
    for (Index j = 0; j < k; ++j)
        if (scale(j) == 0.0) scale(j) = 1.0;
    const double yScale = yNorm == 0.0 ? 1.0 : yNorm;
    Matrix C = t.topLeftCorner(k, k);
    for (Index j = 0; j < k; ++j) C.col(j) /= scale(j);
    const Vector d = t.col(k).head(k) / yScale;
    const NonnegativeSolution s = nonnegativeLeastSquares(C, d, free);
    fit.converged = s.converged;
    const double last = t(k, k) / yScale;
    fit.relativeMisfit = (C * s.x - d).squaredNorm() + last * last;
    for (Index j = 0; j < k; ++j) {
        fit.theta(j) = s.x(j) / scale(j) * yScale;
        fit.bound[size_t(j)] = !(j < Index(free.size()) && free[size_t(j)]) && fit.theta(j) == 0.0;
    }
    if (check && k > 0 && !(fit.theta(0) > 0.0)) fit.status.outcome = Outcome::noLinearGain;
    return fit;
}

} // namespace fitting

#endif
