// Least squares over rows that stream past: the upper-triangular factor R
// of a tall matrix T whose rows arrive one at a time (R'R = T'T), so that a
// fit over a record of any length keeps memory in proportion to its columns
// alone. The rows wait in a block and are folded into R by Householder
// reflections on R stacked over the block (the triangular-over-rectangular
// QR step), which costs about 2*columns^2 operations per row. Every
// operation runs in a fixed order, so the factor of the same rows is the
// same to the bit on every platform.
//
// Whatever a least-squares problem over columns of T needs follows from R:
// for a vector v, |T*v| = |R*v|, so the residual of any coefficients over
// any subset of columns is a product with R; the factor of a subset of
// columns is the factor of those columns of R.
#ifndef TOOLBOX_FITTING_FACTOR_HPP
#define TOOLBOX_FITTING_FACTOR_HPP

#include "eigen.hpp"

#include <math.h>
#include <stddef.h>
#include <vector>

namespace fitting {

// Sums in four interleaved parts, combined in a fixed order.
inline double dot(const double *x, const double *y, size_t n)
{
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l) s[l] = s[l] + x[i + l] * y[i + l];
    for (; i < n; ++i) s[0] = s[0] + x[i] * y[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

class RowFactor {
public:
    // Rows of `columns` values, folded in blocks of blockRows.
    explicit RowFactor(int columns = 0, int blockRows = 64)
        : r_(Matrix::Zero(columns, columns)), block_(size_t(columns) * size_t(blockRows)), blockRows_(blockRows)
    {
    }

    int columns() const { return int(r_.cols()); }
    long long rows() const { return rows_; }

    // Appends one row.
    void add(const double *row)
    {
        ++rows_;
        push([row](int k) { return row[k]; });
    }

    // Appends the rows of another factor, or of any upper-triangular R
    // with as many columns: the result is the factor of both row sets
    // together.
    void absorb(const RowFactor &other)
    {
        absorb(other.triangle());
        rows_ += other.rows_;
    }
    void absorb(const Matrix &t)
    {
        for (Index i = 0; i < t.rows(); ++i) push([&t, i](int k) { return t(i, k); });
    }

    // R of every row added so far.
    const Matrix &triangle() const
    {
        fold();
        return r_;
    }

private:
    template <class Row>
    void push(Row value)
    {
        const int c = columns();
        for (int k = 0; k < c; ++k) block_[size_t(k) * blockRows_ + pending_] = value(k);
        if (++pending_ == blockRows_) fold();
    }

    // Folds the waiting rows into R: for each column j, the reflection that
    // zeroes the block's column j against R(j, j), applied to the columns
    // after it in R's row j and in the block.
    // Nothing is written where no row waits, so that threads may read a
    // folded factor side by side.
    void fold() const
    {
        const int c = columns(), m = pending_;
        if (m == 0) return;
        for (int j = 0; j < c; ++j) {
            double *x = &block_[size_t(j) * blockRows_];
            const double squares = dot(x, x, size_t(m));
            if (squares == 0.0) continue;
            const double alpha = r_(j, j);
            const double beta = -copysign(sqrt(alpha * alpha + squares), alpha);
            const double tau = (beta - alpha) / beta, scale = 1.0 / (alpha - beta);
            for (int i = 0; i < m; ++i) x[i] = x[i] * scale;
            r_(j, j) = beta;
            for (int k = j + 1; k < c; ++k) {
                double *y = &block_[size_t(k) * blockRows_];
                const double w = tau * (r_(j, k) + dot(x, y, size_t(m)));
                r_(j, k) = r_(j, k) - w;
                for (int i = 0; i < m; ++i) y[i] = y[i] - w * x[i];
            }
        }
        pending_ = 0;
    }

    mutable Matrix r_;
    mutable std::vector<double> block_;
    int blockRows_;
    mutable int pending_ = 0;
    long long rows_ = 0;
};

} // namespace fitting

#endif
