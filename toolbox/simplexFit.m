function [V, report] = simplexFit(B, N, L, U, X, Y, varargin)
%SIMPLEXFIT  Fit a simplicial map's vertex values to scattered samples.
%   [V, report] = simplexFit(B, N, L, U, X, Y) finds the vertex values V
%   of a simplicial piecewise-affine map on the grid B, N (as simplexInterp
%   evaluates it) that fit the samples Y measured at the points X, with
%   the map kept smooth where the samples say little or nothing: vertices
%   without any sample get values that continue the map smoothly.
%   simplexInterp(B, N, V, L, U, Xq) then evaluates the fitted map.
%   [V, report] = simplexFit(..., name, value, ...) sets options by name.
%
%   Arguments (real double), the first five as for simplexWeights:
%     B, N    the grid: n-by-K breakpoints and n-by-1 interval counts.
%     L, U    lower and upper bounds of the domain, n elements each.
%     X       n-by-P points at which the samples were measured, finite.
%     Y       Q-by-P samples, finite: Y(:, p) holds the Q outputs measured
%             at X(:, p). Points outside the domain (where simplexInterp
%             gives 1e99) are ignored and reported.
%
%   Options (name-value pairs):
%     'weights'  1-by-P nonnegative sample weights (e.g. 1 / variance).
%                Default: all 1. A sample of weight 0 is not fitted.
%     'lambda'   the smoothing weight, positive (see below). Default
%                (2*max(N))^-4. Several values are candidates: each is
%                fitted on the samples outside a held-out part, and the one
%                whose fit has the smallest RMS error at the held-out
%                samples is fitted again on all samples and returned.
%     'holdout'  with several lambda candidates, the fraction of the
%                samples held out, evenly spread in storage order (every
%                fifth sample for 0.2). Default 0.2.
%
%   What is minimised, for each output q separately:
%     sum_p w(p) * (Yfit(q, p) - Y(q, p))^2 / sum_p w(p)
%       + lambda * sum_i (integral over the domain of (d2 f / dt_i^2)^2)
%   where Yfit(q, p) is the map at X(:, p) (the vertex values weighted by
%   simplexWeights), w the sample weights, and t_i the coordinate of
%   dimension i scaled so that its breakpoints run from 0 to 1. The
%   integrals are those of the divided second differences of V along each
%   dimension (on uneven breakpoints too), by the trapezoid rule over the
%   breakpoints. The first term is a weighted mean, so lambda weighs
%   smoothness against the mean squared error whatever the number of
%   samples, the grid's resolution or the units: detail whose wavelength
%   is below about 2*pi*lambda^(1/4) of the range is smoothed away, so the
%   default damps detail finer than about three cells of the finest
%   dimension, and lambda = 1e-6 detail finer than a fifth of the range.
%   Second differences vanish on every affine map, so data from an affine
%   map are reproduced to rounding whatever lambda; they also vanish on
%   every multilinear map (such as x*y), which the samples must then fix.
%   Where they do not (all samples on one line of a 2-D grid, or fewer
%   samples than such maps), the combinations they leave open (seen with a
%   mean square below 1e-6 of the data's weight, their functions scaled to
%   [-1, 1]) are chosen so that the map has the least first-difference
%   energy: it is continued as flat as the rest allows, and
%   report.undetermined counts them (a first-difference term of 1e-10 of
%   the data term's weight, or 1e-14 of lambda's term, keeps the equations
%   definite meanwhile). The fit is the least-squares multilinear fit plus
%   a correction; for a lambda so large that the correction is below
%   rounding (lambda times the second-difference term's trace above 1e14
%   times the data term's) it is the multilinear fit alone, the limit of
%   large lambda.
%
%   Results:
%     V       M-by-Q vertex values, M = prod(N + 1), laid out as
%             simplexInterp takes them.
%     report  struct with the fields
%               residual      Q-by-P: Y minus the fitted map at X (NaN at
%                             the points ignored);
%               residualRms   Q-by-1 RMS of the residual over the samples
%                             fitted (inside the domain, weight above 0);
%               residualMax   Q-by-1 largest |residual| over them;
%               samples       indices of the samples fitted;
%               outside       indices of the points ignored as outside the
%                             domain;
%               emptyVertices indices (rows of V) of the vertices that no
%                             sample fitted touches with a weight above 0;
%               lambda        the lambda used;
%               candidates    struct array of the lambda candidates with
%                             lambda and heldOutRms (the RMS over the
%                             held-out samples and outputs), or empty;
%               undetermined  the number of combinations continued flat;
%               iterations    the solver's iterations for the fit returned.
%
%   Notes:
%     The samples enter through simplexWeights, n + 1 vertices each, into
%     a sparse system solved by conjugate gradients with a multigrid
%     preconditioner, to a relative residual of 1e-8: memory and time grow
%     in proportion to M + P (10^6 vertices and 10^6 samples take about
%     10 s and 0.9 GB in two dimensions, 20 s and 1.3 GB in three, on one
%     core). Each lambda candidate costs one more fit. Should the solver
%     stop after 500 iterations short of that residual, it warns
%     (MyToolbox:fit:notConverged) and returns what it has.
%     Errors: those of simplexWeights for the first five arguments
%     (MyToolbox:arg:* for the grid, bounds and points), MyToolbox:sim:nrhs
%     for fewer than six arguments, MyToolbox:arg:type for Y or an option
%     that is not a real, full double array, MyToolbox:fit:length when Y
%     or the weights do not hold one column or element per point,
%     MyToolbox:fit:nonFinite for NaN or Inf in X, Y or the weights,
%     MyToolbox:arg:value for a negative weight, a lambda that is not
%     positive and finite or a holdout outside (0, 1), MyToolbox:fit:option
%     for an unknown option, MyToolbox:fit:tooShort when no sample is
%     inside the domain with a weight above 0 (or the held-out split leaves
%     none on either side), and MyToolbox:fit:singular should the equations
%     still be singular to the precision of doubles.
%
%   Example:
%     % Samples of the affine map 2 + 2x - y on a 3-by-3 grid over
%     % [0, 2] x [0, 1]: the fit gives the map's values at the vertices.
%     B = [0 1 2; 0 0.5 1];  N = [2; 2];
%     [x, y] = meshgrid(0:0.25:2, 0:0.125:1);
%     X = [x(:)'; y(:)'];
%     [V, report] = simplexFit(B, N, [0 0], [2 1], X, 2 + 2 * X(1, :) - X(2, :));
%     V = round(V' * 1e9) / 1e9   % [2 4 6 1.5 3.5 5.5 1 3 5]
%     outside = report.outside    % none: every point is in the domain
%
%   See also simplexInterp, simplexWeights.

if nargin < 6
    error('MyToolbox:sim:nrhs', 'At least 6 inputs required; got %d.', nargin);
end
[G, W] = sampleSimplices(B, N, L, U, X);
checkDouble(Y, 'Argument 6 (Y)');
P = size(X, 2);
if ndims(Y) ~= 2 || size(Y, 2) ~= P
    error('MyToolbox:fit:length', ['Argument 6 (Y) must be Q-by-P, one column of samples ' ...
        'per point of argument 5 (X), P = %d; it is %s.'], P, sizeText(Y));
end
if P == 0
    error('MyToolbox:fit:tooShort', 'Argument 5 (X) holds no points; a fit needs at least one sample.');
end
requireFinite(X, 'Argument 5 (X)', size(X, 1));
requireFinite(Y, 'Argument 6 (Y)', size(Y, 1));
options = fitOptions(varargin, {'weights', 'lambda', 'holdout'}, 7);
weight = sampleWeights(options, P);
n = size(X, 1);
lambdas = smoothingWeights(options, N(1:n));

grid = mapGrid(scaledBreakpoints(B, N, n));
inside = G(1, :) > 0;
used = find(inside & weight > 0);
if isempty(used)
    error('MyToolbox:fit:tooShort', ['No sample can be fitted: of the %d points of argument ' ...
        '5 (X), %d lie inside the domain, and none of them has a weight above 0.'], P, nnz(inside));
end

candidates = struct('lambda', {}, 'heldOutRms', {});
if numel(lambdas) > 1
    holdout = holdoutFraction(options);
    held = diff(floor((0:numel(used)) * holdout)) > 0;
    fitPart = used(~held);
    heldOut = used(held);
    if isempty(fitPart) || isempty(heldOut)
        error('MyToolbox:fit:tooShort', ['With %d samples to fit and a holdout of %g, %d ' ...
            'are fitted and %d held out; choosing among lambda candidates needs both.'], ...
            numel(used), holdout, numel(fitPart), numel(heldOut));
    end
    for j = 1:numel(lambdas)
        Vj = fitMap(grid, G(:, fitPart), W(:, fitPart), weight(fitPart), Y(:, fitPart), lambdas(j));
        misfit = simplexInterp(B, N, Vj, L, U, X(:, heldOut)) - Y(:, heldOut);
        candidates(j).lambda = lambdas(j);
        candidates(j).heldOutRms = sqrt(mean(misfit(:) .^ 2));
    end
    [~, best] = min([candidates.heldOutRms]);
    lambdas = lambdas(best);
end

[V, solver] = fitMap(grid, G(:, used), W(:, used), weight(used), Y(:, used), lambdas);
residual = NaN(size(Y));
residual(:, inside) = Y(:, inside) - simplexInterp(B, N, V, L, U, X(:, inside));
touched = false(grid.M, 1);
fittedSimplices = G(:, used);
touched(fittedSimplices(W(:, used) > 0)) = true;
report.residual = residual;
report.residualRms = sqrt(mean(residual(:, used) .^ 2, 2));
report.residualMax = max(abs(residual(:, used)), [], 2);
report.samples = used;
report.outside = find(~inside);
report.emptyVertices = find(~touched);
report.lambda = lambdas;
report.candidates = candidates;
report.undetermined = solver.undetermined;
report.iterations = solver.iterations;
end

function [G, W] = sampleSimplices(B, N, L, U, X)
% simplexWeights checks the grid, bounds and points, which are the first
% five arguments here too; its errors are raised as simplexFit's own (in
% Octave without the module's name in front).
try
    [G, W] = simplexWeights(B, N, L, U, X);
catch err
    if ~strncmp(err.identifier, 'MyToolbox:', 10)
        rethrow(err);
    end
    error(err.identifier, '%s', regexprep(err.message, '^simplexWeights: ', ''));
end
end

function requireFinite(value, label, rows)
bad = find(~isfinite(value), 1);
if ~isempty(bad)
    error('MyToolbox:fit:nonFinite', ['%s must be finite: element (%d, %d) is %g. Leave out ' ...
        'the points that were not measured.'], label, mod(bad - 1, rows) + 1, ...
        floor((bad - 1) / rows) + 1, value(bad));
end
end

function weight = sampleWeights(options, P)
weight = ones(1, P);
if isfield(options, 'weights')
    given = options.weights;
    if numel(given) ~= P
        error('MyToolbox:fit:length', ['Option ''weights'' must hold one weight per point, %d; ' ...
            'it holds %d.'], P, numel(given));
    end
    bad = find(~isfinite(given), 1);
    if ~isempty(bad)
        error('MyToolbox:fit:nonFinite', 'Option ''weights'' must be finite: weight %d is %g.', ...
            bad, given(bad));
    end
    requireValue(all(given(:) >= 0), 'Option ''weights''', 'nonnegative sample weights', given);
    weight = reshape(given, 1, []);
end
end

function lambdas = smoothingWeights(options, N)
if isfield(options, 'lambda')
    lambdas = options.lambda(:)';
    requireValue(~isempty(lambdas) && all(isfinite(lambdas) & lambdas > 0), 'Option ''lambda''', ...
        'one or more positive finite smoothing weights', options.lambda);
else
    lambdas = (2 * max([N(:); 1])) ^ -4;
end
end

function holdout = holdoutFraction(options)
holdout = 0.2;
if isfield(options, 'holdout')
    holdout = options.holdout;
    requireValue(isscalar(holdout) && holdout > 0 && holdout < 1, 'Option ''holdout''', ...
        'a fraction between 0 and 1 (exclusive)', holdout);
end
end

function t = scaledBreakpoints(B, N, n)
% Each dimension's breakpoints scaled to run from 0 to 1 (halved first, so
% that no difference overflows).
t = cell(1, n);
for i = 1:n
    b = B(i, 1:N(i) + 1) / 2;
    t{i} = (b - b(1)) / max(b(end) - b(1), realmin);
end
end
