function S = gridEnergy(grid, field)
%GRIDENERGY  The M-by-M energy of the grid's vertex values that sums
%   GRID.(FIELD){i} ('second' or 'first') along each dimension i, weighted
%   by the trapezoid rule over the other dimensions: the sum over i of
%   kron(volume{n}, ..., FIELD{i}, ..., volume{1}) (dimension 1 varies
%   fastest, as in the vertex numbers).
n = numel(grid.k);
S = sparse(grid.M, grid.M);
for i = 1:n
    term = 1;
    for j = 1:n
        if j == i
            factor = grid.(field){j};
        else
            factor = spdiags(grid.volume{j}, 0, grid.k(j), grid.k(j));
        end
        term = kron(factor, term);
    end
    S = S + term;
end
end
