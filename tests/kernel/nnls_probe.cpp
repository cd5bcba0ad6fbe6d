// The sign-constrained least-squares solver as a filter, for the peer
// comparison of tests/python/test_nnls.py: reads problems from standard
// input and prints each solution, 17 digits a value.
//
// Each problem: m n, then n flags (1: the variable is free), then C
// column by column (m*n values), then d (m values). A line per solution:
// the n values of x, then 1 or 0 for whether the solver converged.
#include "nnls.hpp"

#include <stdio.h>

int main()
{
    long m, n;
    while (scanf("%ld %ld", &m, &n) == 2) {
        if (m < 1 || n < 1) return 1;
        std::vector<bool> isFree(size_t(n), false);
        for (long j = 0; j < n; ++j) {
            int flag;
            if (scanf("%d", &flag) != 1) return 1;
            isFree[size_t(j)] = flag != 0;
        }
        fitting::Matrix C(m, n);
        fitting::Vector d(m);
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i)
                if (scanf("%lf", &C(i, j)) != 1) return 1;
        for (long i = 0; i < m; ++i)
            if (scanf("%lf", &d(i)) != 1) return 1;
        const fitting::NonnegativeSolution s = fitting::nonnegativeLeastSquares(C, d, isFree);
        for (long j = 0; j < n; ++j) printf("%.17g ", s.x(j));
        printf("%d\n", s.converged ? 1 : 0);
    }
    return 0;
}
