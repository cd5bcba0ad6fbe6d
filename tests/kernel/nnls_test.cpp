// The fits' least squares: the streaming factor against a QR of all rows at
// once, and the sign-constrained solver against the exact solution found
// by trying every set of zero weights (small problems, fixed seeds), with
// free variables, on random, nearly dependent and badly scaled columns.
// tests/python/test_nnls.py compares the solver with SciPy's and Octave's.
#include "factor.hpp"
#include "nnls.hpp"
#include "weights.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using fitting::Index;
using fitting::Matrix;
using fitting::Vector;

Matrix randomMatrix(Index m, Index n, std::mt19937 &rng)
{
    std::normal_distribution<double> g;
    Matrix A(m, n);
    for (Index j = 0; j < n; ++j)
        for (Index i = 0; i < m; ++i) A(i, j) = g(rng);
    return A;
}

// |T v| for every v, from the factor of T's rows, is |R v|: R'R = T'T.
TEST(RowFactor, GivesTheGramOfEveryRowItFolded)
{
    std::mt19937 rng(5);
    for (Index m : {1, 3, 7, 64, 65, 1000})
        for (int block : {1, 4, 64}) {
            const Matrix T = randomMatrix(m, 6, rng);
            fitting::RowFactor f(6, block);
            for (Index i = 0; i < m; ++i) {
                const Eigen::RowVectorXd row = T.row(i);
                f.add(row.data());
            }
            const Matrix R = f.triangle();
            EXPECT_EQ(f.rows(), m);
            EXPECT_TRUE((R.triangularView<Eigen::StrictlyLower>().toDenseMatrix().array() == 0.0).all());
            const Matrix gram = T.transpose() * T;
            EXPECT_LE((R.transpose() * R - gram).norm(), 1e-12 * gram.norm()) << m << " rows in blocks of " << block;
        }
}

TEST(RowFactor, AbsorbingFactorsIsFactoringTheRowsTogether)
{
    std::mt19937 rng(6);
    const Matrix A = randomMatrix(50, 5, rng), B = randomMatrix(30, 5, rng);
    fitting::RowFactor fa(5), fb(5);
    for (Index i = 0; i < A.rows(); ++i) fa.add(Eigen::RowVectorXd(A.row(i)).data());
    for (Index i = 0; i < B.rows(); ++i) fb.add(Eigen::RowVectorXd(B.row(i)).data());
    fa.absorb(fb);
    Matrix both(80, 5);
    both << A, B;
    const Matrix gram = both.transpose() * both;
    EXPECT_EQ(fa.rows(), 80);
    EXPECT_LE((fa.triangle().transpose() * fa.triangle() - gram).norm(), 1e-12 * gram.norm());
    // A column subset's factor is that of the subset's columns.
    const Matrix sub = fitting::columnFactor(fa.triangle(), {4, 1, 2});
    Matrix columns(80, 3);
    columns << both.col(4), both.col(1), both.col(2);
    const Matrix subGram = columns.transpose() * columns;
    EXPECT_LE((sub.transpose() * sub - subGram).norm(), 1e-12 * subGram.norm());
}

// The exact solution of a small problem: among the sets of variables held
// at zero, the one whose unconstrained solution on the rest is feasible
// with the least residual.
Vector bruteForce(const Matrix &C, const Vector &d, const std::vector<bool> &free)
{
    const Index n = C.cols();
    Vector best = Vector::Zero(n);
    double bestResidual = INFINITY;
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::vector<bool> passive(static_cast<size_t>(n));
        bool skip = false;
        for (Index j = 0; j < n; ++j) {
            passive[size_t(j)] = (mask >> j) & 1u;
            if (!free.empty() && free[size_t(j)] && !passive[size_t(j)]) skip = true;
        }
        if (skip) continue;
        const Vector x = fitting::passiveSolution(C, d, passive).x;
        bool feasible = true;
        for (Index j = 0; j < n; ++j) {
            const bool constrained = free.empty() || !free[size_t(j)];
            if (constrained && x(j) < 0.0) feasible = false;
        }
        const double residual = (C * x - d).squaredNorm();
        if (feasible && residual < bestResidual) {
            bestResidual = residual;
            best = x;
        }
    }
    return best;
}

struct Problem {
    const char *what;
    Matrix C;
    Vector d;
    std::vector<bool> free;
};

std::vector<Problem> problems()
{
    std::mt19937 rng(7);
    std::vector<Problem> out;
    for (int k = 0; k < 40; ++k) {
        const Index n = 1 + k % 7, m = n + (k % 3) * 3;
        out.push_back({"random", randomMatrix(m, n, rng), randomMatrix(m, 1, rng), {}});
    }
    for (int k = 0; k < 10; ++k) {
        Matrix C = randomMatrix(12, 5, rng);
        C.col(3) = C.col(1) + 1e-9 * C.col(3); // nearly dependent
        C.col(4) *= 1e-7;                      // badly scaled
        out.push_back({"ill-conditioned", C, randomMatrix(12, 1, rng), {}});
    }
    for (int k = 0; k < 10; ++k) {
        const Index n = 2 + k % 5;
        std::vector<bool> free(static_cast<size_t>(n), false);
        free[0] = true;
        if (n > 3) free[size_t(n - 1)] = true;
        out.push_back({"with free variables", randomMatrix(n + 4, n, rng), randomMatrix(n + 4, 1, rng), free});
    }
    Matrix zeroColumn = randomMatrix(6, 3, rng);
    zeroColumn.col(1).setZero();
    out.push_back({"a zero column", zeroColumn, randomMatrix(6, 1, rng), {}});
    out.push_back({"a zero right-hand side", randomMatrix(5, 3, rng), Vector::Zero(5), {}});
    return out;
}

TEST(NonnegativeLeastSquares, FindsTheExactSolution)
{
    for (const Problem &p : problems()) {
        const fitting::NonnegativeSolution s = fitting::nonnegativeLeastSquares(p.C, p.d, p.free);
        const Vector exact = bruteForce(p.C, p.d, p.free);
        EXPECT_TRUE(s.converged) << p.what;
        for (Index j = 0; j < s.x.size(); ++j) {
            if (p.free.empty() || !p.free[size_t(j)]) {
                EXPECT_GE(s.x(j), 0.0) << p.what;
            }
        }
        // The residual is the least one, to rounding; the solution too where
        // the columns determine it.
        const double least = (p.C * exact - p.d).norm(), found = (p.C * s.x - p.d).norm();
        EXPECT_LE(found, least * (1.0 + 1e-10) + 1e-14 * p.d.norm()) << p.what;
        if (std::string(p.what) != "ill-conditioned") {
            EXPECT_LE((s.x - exact).norm(), 1e-9 * (1.0 + exact.norm())) << p.what;
        }
    }
}

// The weights of a fit from the factor: the regressors' checks in order,
// and the weights of an exactly determined record.
TEST(FitWeights, ChecksTheRecordAndRecoversExactWeights)
{
    std::mt19937 rng(8);
    const Matrix T = randomMatrix(40, 4, rng).cwiseAbs();
    const Vector theta = (Vector(4) << 0.8, 0.3, 0.0, 0.1).finished();
    auto factorOf = [](const Matrix &T, const Vector &y) {
        fitting::RowFactor f(int(T.cols()) + 1);
        for (Index i = 0; i < T.rows(); ++i) {
            Eigen::RowVectorXd row(T.cols() + 1);
            row << T.row(i), y(i);
            f.add(row.data());
        }
        return f.triangle();
    };
    const fitting::WeightFit fit = fitting::fitWeights(factorOf(T, T * theta), {}, true);
    EXPECT_TRUE(fit.status.ok());
    EXPECT_LE((fit.theta - theta).norm(), 1e-12);
    EXPECT_LE(fit.relativeMisfit, 1e-24);

    Matrix zero = T;
    zero.col(2).setZero();
    Matrix dependent = T;
    dependent.col(3) = 2.0 * dependent.col(1);
    const struct {
        const char *what;
        Matrix T;
        Vector y;
        fitting::Outcome outcome;
        int term;
    } cases[] = {
        {"y zero", T, Vector::Zero(40), fitting::Outcome::zeroOutput, -1},
        {"a zero column", zero, T * theta, fitting::Outcome::notExcited, 2},
        {"a dependent column", dependent, T * theta, fitting::Outcome::notExcited, 3},
        {"no linear gain", T, -T * theta, fitting::Outcome::noLinearGain, -1},
    };
    for (const auto &c : cases) {
        const fitting::WeightFit f = fitting::fitWeights(factorOf(c.T, c.y), {}, true);
        EXPECT_EQ(int(f.status.outcome), int(c.outcome)) << c.what;
        // Of two dependent columns, either may be named.
        if (c.term >= 0) {
            EXPECT_TRUE(f.status.term == c.term || (c.term == 3 && f.status.term == 1)) << c.what;
        }
    }
}

} // namespace
