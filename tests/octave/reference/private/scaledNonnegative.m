function [theta, misfit] = scaledNonnegative(A, y)
%SCALEDNONNEGATIVE  theta >= 0 minimising norm(A*theta - y), for A with at
%   least as many rows as columns. Every column of A and y are scaled to
%   unit norm, so that lsqnonneg's tolerances are relative (a zero column
%   keeps its scale and gets the weight 0), and the problem is reduced to
%   its triangular factor: with [A y] = Q*R, norm(A*theta - y) is
%   norm(R11*theta - r12) beside the constant r22, so lsqnonneg works on
%   numel(theta) rows instead of one per sample. misfit is the squared
%   residual norm relative to norm(y)^2 (0 for y = 0).
scale = sqrt(sum(A .^ 2, 1));
scale(scale == 0) = 1;
yScale = norm(y);
if yScale == 0
    yScale = 1;
end
% With one result qr returns R in its upper triangle (LAPACK's form in
% older MATLAB releases), and without Q it is faster.
K = size(A, 2);
R = triu(qr([bsxfun(@rdivide, A, scale), y / yScale], 0));
thetaScaled = lsqnonneg(R(1:K, 1:K), R(1:K, K + 1));
misfit = norm(R(1:K, 1:K) * thetaScaled - R(1:K, K + 1)) ^ 2 + R(K + 1, K + 1) ^ 2;
theta = thetaScaled ./ scale(:) * yScale;
end
