function grid = mapGrid(t)
%MAPGRID  What simplexFit needs of each dimension of a grid, from the
%   breakpoints T{i} of dimension i scaled to [0, 1] (a single breakpoint
%   is 0). GRID holds, per dimension i (cells of 1-by-n):
%     k{i}       the number of breakpoints, N(i) + 1;
%     volume{i}  the share of [0, 1] at each breakpoint (half the intervals
%                on either side; 1 for a single breakpoint): a sum over
%                breakpoints weighted by it is the trapezoid rule;
%     second{i}  k-by-k energy of the divided second differences, the
%                trapezoid rule for the integral of f''^2 over [0, 1] of
%                the piecewise-linear f through the values;
%     first{i}   k-by-k energy of the first differences, the integral of
%                f'^2;
%     basis{i}   the affine functions 1 and 2t - 1 at the breakpoints
%                (k-by-2; k-by-1 for a single breakpoint): the factors of
%                the multilinear functions, on which every second
%                difference along a dimension vanishes;
%   and in grid.M the vertex count and in grid.t the breakpoints T.
n = numel(t);
grid.t = t;
grid.k = cellfun(@numel, t);
grid.M = prod(grid.k);
grid.volume = cell(1, n);
grid.second = cell(1, n);
grid.first = cell(1, n);
grid.basis = cell(1, n);
for i = 1:n
    ti = t{i}(:);
    k = numel(ti);
    if k == 1
        grid.volume{i} = 1;
        grid.second{i} = sparse(1, 1);
        grid.first{i} = sparse(1, 1);
        grid.basis{i} = 1;
        continue
    end
    h = diff(ti);
    grid.volume{i} = ([h; 0] + [0; h]) / 2;
    difference = spdiags([-1 ./ h, 1 ./ h], [0 1], k - 1, k);
    grid.first{i} = difference' * spdiags(h, 0, k - 1, k - 1) * difference;
    if k > 2
        h1 = h(1:end - 1);
        h2 = h(2:end);
        second = spdiags([2 ./ (h1 .* (h1 + h2)), -2 ./ (h1 .* h2), 2 ./ (h2 .* (h1 + h2))], [0 1 2], k - 2, k);
        grid.second{i} = second' * spdiags((h1 + h2) / 2, 0, k - 2, k - 2) * second;
    else
        grid.second{i} = sparse(k, k);
    end
    grid.basis{i} = [ones(k, 1), 2 * ti - 1];
end
end
