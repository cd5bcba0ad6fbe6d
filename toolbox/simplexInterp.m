function varargout = simplexInterp(varargin)
%SIMPLEXINTERP  Evaluate a simplicial piecewise-affine map on a rectangular grid.
%   Y = simplexInterp(B, N, V, L, U, X) evaluates a vector-valued function
%   with Q outputs at P points in n dimensions. The function is given by
%   its values at the vertices of a rectangular grid; each grid cell is
%   split into n! simplices by the order of the point's normalised
%   coordinates inside the cell, and the function is affine on each
%   simplex, so it is continuous and exact at the grid vertices.
%
%   Arguments (all real double matrices):
%     B   n-by-K breakpoints: row i holds the N(i) + 1 finite, strictly
%         increasing breakpoints of dimension i in its first columns (K is
%         at least the largest N(i) + 1), in the units of the point
%         coordinates.
%     N   n-by-1 interval counts, non-negative integers; must be a column:
%         its row count is the number of dimensions n.
%     V   M-by-Q vertex values. Row g + 1 holds the Q outputs at the grid
%         vertex with grid coordinates (g_1, ..., g_n), 0 <= g_i <= N(i),
%         where g = g_1 + (N(1)+1)*(g_2 + (N(2)+1)*(g_3 + ...)): the first
%         dimension varies fastest, as in V(:) of an ndgrid array.
%         M is at least prod(N + 1).
%     L   lower bounds, n elements, each at least the first breakpoint.
%     U   upper bounds, n elements, each at most the last breakpoint.
%     X   n-by-P points, one per column.
%
%   Result:
%     Y   Q-by-P values: Y(:, p) is the function at X(:, p). A point with
%         any coordinate below L or above U (bounds themselves are inside)
%         gets the out-of-domain value 1e99 in every output.
%
%   Notes:
%     A coordinate equal to an inner breakpoint belongs to the cell above
%     it; one equal to the last breakpoint is on the grid's upper face. A
%     vertex whose weight is exactly zero is not read, so NaN or Inf at a
%     vertex a point does not use leaves that point's value finite.
%     A point inside the bounds with a NaN coordinate, or with one outside
%     its breakpoints, also gets 1e99, and so does a point in a cell wider
%     than the largest double (its position in the cell has no finite
%     value). With no dimensions (N empty, 0-by-1) every point takes the
%     first row of V. A point costs time in proportion to n*log(n) + n*Q.
%     The map is evaluated in one pass per point, with scratch memory of
%     the order of n*K taken once per call; with P >= M and Q > 1 the
%     scratch also holds a copy of V by vertex rows (no larger than Y).
%     Errors, raised before anything is computed: MyToolbox:sim:nrhs for
%     fewer than six arguments; MyToolbox:arg:type for an argument that is
%     not a real, full double array; MyToolbox:arg:value for interval
%     counts that are not integers from 0 to 2^31 - 1 or breakpoints that
%     are not finite or do not increase strictly; MyToolbox:arg:length for
%     too few breakpoint columns, vertex rows or bounds;
%     MyToolbox:arg:shape for B or X without n rows; MyToolbox:arg:size
%     for sizes of 2^31 or more.
%
%   Example:
%     % f(x, y) = x + 2y + xy on one unit cell, split into two triangles:
%     B = [0 1; 0 1];  N = [1; 1];  V = [0; 1; 2; 4];
%     Y = simplexInterp(B, N, V, [0 0], [1 1], [0.5 1 2; 0.25 1 0])
%     % Y = [1.25 4 1e99]: (2, 0) lies outside the bounds.
%
%   See also simLogCreep, invLogCreep, simPowCreep, invPowCreep.

notCompiled(mfilename);

%!test
%! % x + 2y + xy on one cell of two triangles; (2, 0) lies outside.
%! Y = simplexInterp ([0 1; 0 1], [1; 1], [0; 1; 2; 4], [0 0], [1 1], [0.5 1 2; 0.25 1 0]);
%! assert (Y, [1.25 4 1e99], 1e-15);
%!test
%! % An affine map is reproduced everywhere on a grid of several cells.
%! B = [0 1 2 3; 0 2 4 6];  N = [3; 3];
%! [x, y] = ndgrid (B(1, :), B(2, :));
%! V = 1 + 2 * x(:) - 0.5 * y(:);
%! X = [0.3 2.9 1.5; 5.5 0.1 3];
%! assert (simplexInterp (B, N, V, [0 0], [3 6], X), 1 + 2 * X(1, :) - 0.5 * X(2, :), 1e-13);
%!error id=MyToolbox:sim:nrhs simplexInterp (1)
