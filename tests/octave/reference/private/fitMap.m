function [V, solver] = fitMap(grid, G, W, weight, Y, lambda)
%FITMAP  The vertex values V (M-by-Q) that simplexFit returns for the
%   samples Y (Q-by-P) with the simplicial basis G, W ((n+1)-by-P vertex
%   numbers and weights, every sample inside the domain) and positive
%   weights WEIGHT (1-by-P) on GRID (mapGrid): the minimiser of
%     sum(weight .* residual.^2) / sum(weight) + LAMBDA * (R energy of V)
%   for each output, R the second-difference energy (gridEnergy), found as
%   the least-squares multilinear fit (on which R vanishes) plus a
%   correction solved by multigrid-preconditioned conjugate gradients, so
%   that data from a multilinear function are met to rounding whatever
%   LAMBDA. Where LAMBDA*R outweighs the data term by more than 1e14 (by
%   their traces), the equations are singular in doubles and the
%   correction below rounding: V is then the multilinear fit, the limit for
%   large LAMBDA. Where the samples leave a multilinear combination
%   undetermined, a first-difference energy E, vanishing against the
%   data term (1e-10 of its trace) or at least 1e-14 of LAMBDA*R, keeps the
%   equations definite, and that combination is then chosen so that V has
%   the least first-difference energy: V is continued as flat as the rest
%   allows. solver holds iterations, relres (the largest relative residual
%   left) and undetermined (the number of such combinations).
M = grid.M;
n = numel(grid.k);
Q = size(Y, 1);
weight = weight / sum(weight);
[c, fitted, undetermined] = multilinearFit(grid, G, W, weight, Y);

% The data term's matrix and the correction's right-hand side, assembled
% from the n + 1 vertices of each sample.
pairs = (n + 1) ^ 2;
rows = zeros(pairs, size(G, 2));
columns = rows;
values = rows;
pair = 0;
for k = 1:n + 1
    for l = 1:n + 1
        pair = pair + 1;
        rows(pair, :) = G(k, :);
        columns(pair, :) = G(l, :);
        values(pair, :) = weight .* W(k, :) .* W(l, :);
    end
end
data = sparse(rows(:), columns(:), values(:), M, M);
clear rows columns values
residual = Y - fitted;
b = zeros(M, Q);
for q = 1:Q
    b(:, q) = accumarray(G(:), reshape(bsxfun(@times, W, weight .* residual(q, :)), [], 1), [M 1]);
end

dataTrace = full(sum(diag(data)));
stiffness = lambda * energyTrace(grid, 'second');
solver.iterations = 0;
solver.relres = 0;
V = zeros(M, Q);
if stiffness <= 1e14 * dataTrace
    epsilon = 0;
    if ~isempty(undetermined)
        epsilon = max(1e-10 * dataTrace, 1e-14 * stiffness) / energyTrace(grid, 'first');
    end
    levels = multigridLevels(grid, data, lambda, epsilon);
    clear data
    [V, solver.iterations, solver.relres] = multigridSolve(levels, b, 1e-8, 500);
    clear levels
    if solver.relres > 1e-8
        warning('MyToolbox:fit:notConverged', ['simplexFit: the solver stopped after %d ' ...
            'iterations at a relative residual of %.3g, above the 1e-8 sought.'], ...
            solver.iterations, solver.relres);
    end
end
for q = 1:Q
    V(:, q) = V(:, q) + kronProduct(grid.basis, c(:, q));
end

solver.undetermined = size(undetermined, 2);
if ~isempty(undetermined)
    % The undetermined combinations u of least first-difference energy:
    % minimise (V + Z*u)' * first * (V + Z*u) over u in their span.
    first = gridEnergy(grid, 'first');
    transposed = cellfun(@transpose, grid.basis, 'UniformOutput', false);
    energy = basisEnergy(grid);
    for q = 1:Q
        slope = kronProduct(transposed, first * V(:, q));
        u = -(undetermined' * energy * undetermined) \ (undetermined' * slope);
        V(:, q) = V(:, q) + kronProduct(grid.basis, undetermined * u);
    end
end
end

function energy = basisEnergy(grid)
% The first-difference energy on the multilinear basis: Z' * first * Z,
% formed dimension by dimension.
energy = 0;
n = numel(grid.k);
for i = 1:n
    term = 1;
    for j = 1:n
        b = grid.basis{j};
        if j == i
            factor = b' * grid.first{j} * b;
        else
            factor = b' * bsxfun(@times, grid.volume{j}, b);
        end
        term = kron(full(factor), term);
    end
    energy = energy + term;
end
end

function total = energyTrace(grid, field)
% The trace of gridEnergy(grid, field), from the traces of its factors.
total = 0;
n = numel(grid.k);
for i = 1:n
    term = full(sum(diag(grid.(field){i})));
    for j = [1:i - 1, i + 1:n]
        term = term * sum(grid.volume{j});
    end
    total = total + term;
end
end
