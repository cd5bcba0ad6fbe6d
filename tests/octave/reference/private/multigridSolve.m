function [x, iterations, relres] = multigridSolve(levels, b, tolerance, maxIterations)
%MULTIGRIDSOLVE  Solve H*x = b (H the operator of levels(1), symmetric
%   positive definite) for each column of b by conjugate gradients
%   preconditioned with one multigrid V-cycle (multigridLevels) per
%   iteration, until each column's residual is at most TOLERANCE times its
%   right-hand side, or after MAXITERATIONS. Returns the iterations taken
%   and the largest relative residual left.
x = zeros(size(b));
iterations = 0;
norms = sqrt(sum(b .^ 2, 1));
active = norms > 0;
relres = 0;
if ~any(active)
    return
end
b = b(:, active);
norms = norms(active);
y = zeros(size(b));
r = b;
z = vCycle(levels, 1, r);
p = z;
rz = sum(r .* z, 1);
for iterations = 1:maxIterations
    q = apply(levels(1), p);
    alpha = rz ./ sum(p .* q, 1);
    y = y + bsxfun(@times, p, alpha);
    r = r - bsxfun(@times, q, alpha);
    relres = max(sqrt(sum(r .^ 2, 1)) ./ norms);
    if relres <= tolerance
        break
    end
    z = vCycle(levels, 1, r);
    rzNext = sum(r .* z, 1);
    p = z + bsxfun(@times, p, rzNext ./ rz);
    rz = rzNext;
end
x(:, active) = y;
end

function y = apply(level, x)
y = level.lower * x + level.upper * x - bsxfun(@times, level.diagonal, x);
end

function x = vCycle(levels, l, r)
% A symmetric Gauss-Seidel sweep (forward, then backward) before and after
% the coarse correction, so that the cycle is a symmetric positive
% definite preconditioner. After a forward sweep lower*x = r, so the
% residual r - H*x is -(upper - D)*x, and after a backward one likewise
% with lower: the residuals cost half a product each.
level = levels(l);
if ~isempty(level.factor)
    x = level.order * (level.factor \ (level.factor' \ (level.order' * r)));
    return
end
d = level.diagonal;
x = level.lower \ r;
r = bsxfun(@times, d, x) - level.upper * x;
step = level.upper \ r;
x = x + step;
r = bsxfun(@times, d, step) - level.lower * step;
step = level.transfer * vCycle(levels, l + 1, level.transfer' * r);
x = x + step;
r = r - apply(level, step);
step = level.lower \ r;
x = x + step;
r = bsxfun(@times, d, step) - level.upper * step;
x = x + level.upper \ r;
end
