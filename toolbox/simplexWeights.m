function varargout = simplexWeights(varargin)
%SIMPLEXWEIGHTS  Simplex vertices and barycentric weights of points on a rectangular grid.
%   [G, W] = simplexWeights(B, N, L, U, X) gives, for each of the P points
%   X(:, p), the n + 1 grid vertices of the simplex that simplexInterp
%   evaluates there and their barycentric weights: the map's value at the
%   point is the weighted sum of its values at those vertices. With them a
%   map can be fitted to measurements (see simplexFit) or evaluated for
%   many V at the same points.
%
%   Arguments (all real double matrices), as for simplexInterp:
%     B   n-by-K breakpoints: row i holds the N(i) + 1 finite, strictly
%         increasing breakpoints of dimension i in its first columns.
%     N   n-by-1 interval counts, non-negative integers; must be a column:
%         its row count is the number of dimensions n.
%     L   lower bounds, n elements, each at least the first breakpoint.
%     U   upper bounds, n elements, each at most the last breakpoint.
%     X   n-by-P points, one per column.
%
%   Results:
%     G   (n+1)-by-P vertex numbers: G(k, p) is the row of V (1-based, as
%         in simplexInterp) that holds the values at vertex k of point p's
%         simplex, from 1 to prod(N + 1).
%     W   (n+1)-by-P weights: W(k, p) is the weight of that vertex,
%         from 0 to 1; the weights of a point add up to 1 (to rounding).
%
%   Vertex order: as simplexInterp sums. Vertex 1 is the lower corner of
%   the point's cell; each next vertex lies one breakpoint up in the
%   dimension with the next largest normalised coordinate (the point's
%   position in its cell along that dimension, from 0 to 1), and
%   weighs the difference of two successive such coordinates.
%   Weights of zero: a vertex whose weight is exactly 0 (two equal
%   normalised coordinates, or a point on a cell face) has weight +0 and
%   carries the vertex number of the vertex before it (vertex 1 always its
%   own), so every number indexes a row of V even where the simplex
%   reaches beyond the last breakpoint; the vertices after the last
%   positive normalised coordinate repeat the last vertex. Summing
%   W(k, p) * V(G(k, p), :) over k = 1..n+1 in this order, from +0 and
%   leaving out the weights of 0, gives simplexInterp's Y(:, p)' to the
%   last bit, for every V.
%   Points out of domain (below L or above U, a NaN coordinate, outside the
%   breakpoints, or in a cell wider than the largest double: where
%   simplexInterp gives 1e99) have vertex number 0, which no vertex has,
%   and weight NaN in every row of their column.
%
%   Notes:
%     With no dimensions (N empty, 0-by-1) every point has G = 1 and W = 1.
%     W is made only when asked for. Both modules run the same cell search
%     and simplex walk. A point costs time in proportion to n*log(n);
%     scratch memory of the order of n*K is taken once per call. The
%     number of grid vertices prod(N + 1), like every size, must stay
%     below 2^31. Arguments after the fifth are ignored; only the first two
%     results are written.
%     Errors, raised before anything is computed, as for simplexInterp:
%     MyToolbox:sim:nrhs for fewer than five arguments; MyToolbox:arg:type
%     for an argument that is not a real, full double array;
%     MyToolbox:arg:value for interval counts that are not integers from 0
%     to 2^31 - 1 or breakpoints that are not finite or do not increase
%     strictly; MyToolbox:arg:length for too few breakpoint columns or
%     bounds; MyToolbox:arg:shape for B or X without n rows;
%     MyToolbox:arg:size for sizes of 2^31 or more.
%
%   Example:
%     % One unit cell, split into two triangles; (2, 0) lies outside.
%     B = [0 1; 0 1];  N = [1; 1];
%     [G, W] = simplexWeights(B, N, [0 0], [1 1], [0.5 1 2; 0.25 1 0])
%     % G = [1 4 0; 2 4 0; 4 4 0], W = [0.5 1 NaN; 0.25 0 NaN; 0.25 0 NaN]
%     V = [0; 1; 2; 4];
%     y = W(:, 1)' * V(G(:, 1))   % 1.25, simplexInterp's value there
%
%   See also simplexInterp, simplexFit.

notCompiled(mfilename);

%!test
%! [G, W] = simplexWeights ([0 1; 0 1], [1; 1], [0 0], [1 1], [0.5 1 2; 0.25 1 0]);
%! assert (G, [1 4 0; 2 4 0; 4 4 0]);
%! assert (W(:, 1:2), [0.5 1; 0.25 0; 0.25 0], 1e-15);
%! assert (all (isnan (W(:, 3))));
%!error id=MyToolbox:sim:nrhs simplexWeights (1)
