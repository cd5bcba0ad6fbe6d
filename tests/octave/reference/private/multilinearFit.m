function [c, fitted, undetermined] = multilinearFit(grid, G, W, weight, Y)
%MULTILINEARFIT  The least-squares fit of the multilinear functions on GRID
%   (mapGrid: products of grid.basis along the dimensions, on which every
%   second difference along a dimension vanishes) to the samples Y (Q-by-P)
%   of weights WEIGHT (1-by-P, summing to 1), through the simplicial basis
%   of each sample: vertex numbers G and weights W, (n+1)-by-P.
%   c holds the coefficients (m-by-Q, m basis functions), fitted the fit at
%   the samples (Q-by-P), and undetermined an orthonormal basis (m-by-u) of
%   the coefficient directions that the samples do not determine: the
%   samples see such a combination with a weighted mean square below 1e-6
%   (its basis functions lie within [-1, 1]); c has no part along them.
m = prod(cellfun(@(b) size(b, 2), grid.basis));
P = size(G, 2);
Q = size(Y, 1);
% The basis at the samples, in blocks of rows that keep its memory small
% (formed again for the fitted values where there are several).
block = max(1, floor(2 ^ 23 / m));
gram = zeros(m);
moments = zeros(m, Q);
for first = 1:block:P
    rows = first:min(P, first + block - 1);
    A = basisAtSamples(grid, G(:, rows), W(:, rows));
    weighted = bsxfun(@times, A, weight(rows)');
    gram = gram + A' * weighted;
    moments = moments + weighted' * Y(:, rows)';
end
[directions, seen] = eig((gram + gram') / 2);
seen = diag(seen);
determined = seen > 1e-6 * max(seen);
c = directions(:, determined) * bsxfun(@rdivide, directions(:, determined)' * moments, seen(determined));
undetermined = directions(:, ~determined);
if P <= block
    fitted = (A * c)';
    return
end
fitted = zeros(Q, P);
for first = 1:block:P
    rows = first:min(P, first + block - 1);
    fitted(:, rows) = (basisAtSamples(grid, G(:, rows), W(:, rows)) * c)';
end
end

function A = basisAtSamples(grid, G, W)
% Row p: the simplicial interpolant of each basis function at sample p, the
% sum over its vertices of weight times the function's value there.
n = numel(grid.k);
radix = cumprod([1, grid.k(1:end - 1)]);
m = prod(cellfun(@(b) size(b, 2), grid.basis));
A = zeros(size(G, 2), m);
for k = 1:n + 1
    vertex = G(k, :)' - 1;
    values = ones(numel(vertex), 1);
    for i = 1:n
        if size(grid.basis{i}, 2) == 2
            coordinate = grid.basis{i}(mod(floor(vertex / radix(i)), grid.k(i)) + 1, 2);
            values = [values, bsxfun(@times, values, coordinate)]; %#ok<AGROW>
        end
    end
    A = A + bsxfun(@times, values, W(k, :)');
end
end
