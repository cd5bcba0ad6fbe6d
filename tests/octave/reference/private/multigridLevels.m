function levels = multigridLevels(grid, data, lambda, epsilon)
%MULTIGRIDLEVELS  The levels of the multigrid preconditioner for the
%   operator H = DATA + LAMBDA*R + EPSILON*E on GRID (mapGrid), R and E
%   the grid's second- and first-difference energies (gridEnergy).
%   Each coarser grid keeps every other breakpoint (and the last) of each
%   dimension with three or more whose mean spacing is within twice the
%   finest (along much coarser dimensions the energy couples too weakly
%   for the smoother, so those wait until the others have caught up); its
%   operator is the data term carried over by linear interpolation plus R
%   and E of the coarse grid, and corrections come back by cubic
%   interpolation, which suits the fourth-order R. On grids whose spacing
%   changes abruptly the iterations grow. The coarsest level holds a
%   Cholesky factor: at most
%   4096 vertices, a grid at most 4 vertices thick across its longest
%   dimension (banded, so factored at a cost in proportion to its size), or
%   one that cannot be coarsened.
%   Each level holds its operator as the triangles lower and upper and the
%   diagonal (H = lower + upper - diag(diagonal)), which the Gauss-Seidel
%   sweeps use, and transfer (from the next level); the coarsest, factor
%   and order (factor'*factor = order'*H*order) instead of transfer.
levels = struct('lower', {}, 'upper', {}, 'diagonal', {}, 'transfer', {}, 'factor', {}, 'order', {});
while true
    H = data + lambda * gridEnergy(grid, 'second');
    if epsilon > 0
        H = H + epsilon * gridEnergy(grid, 'first');
    end
    level = struct('lower', tril(H), 'upper', triu(H), 'diagonal', full(diag(H)), 'transfer', [], ...
        'factor', [], 'order', []);
    spacing = 1 ./ max(grid.k - 1, 1);
    coarsened = grid.k >= 3;
    coarsened = coarsened & spacing <= 2 * min([spacing(coarsened), Inf]);
    if grid.M <= 4096 || grid.M / max(grid.k) <= 4 || ~any(coarsened)
        [level.factor, failed, level.order] = chol(H);
        if failed
            error('MyToolbox:fit:singular', ['The fit''s equations are singular to the precision ' ...
                'of doubles (lambda = %g); a smaller lambda, or breakpoints spaced less unevenly, ' ...
                'may help.'], lambda);
        end
        levels(end + 1) = level; %#ok<AGROW>
        return
    end
    cubic = 1;
    linear = 1;
    t = grid.t;
    for i = 1:numel(grid.k)
        if coarsened(i)
            keep = unique([1:2:grid.k(i), grid.k(i)]);
            cubic = kron(prolongation(grid.t{i}, t{i}(keep), 4), cubic);
            linear = kron(prolongation(grid.t{i}, t{i}(keep), 2), linear);
            t{i} = t{i}(keep);
        else
            cubic = kron(speye(grid.k(i)), cubic);
            linear = kron(speye(grid.k(i)), linear);
        end
    end
    level.transfer = cubic;
    clear H
    levels(end + 1) = level; %#ok<AGROW>
    data = linear' * data * linear;
    grid = mapGrid(t);
end
end
