function [V, report] = referenceSimplexFit(B, N, L, U, X, Y, varargin)
%REFERENCESIMPLEXFIT  simplexFit as plain Octave code, the straightforward
%   path the tests compare the compiled fit with: sparse normal equations
%   solved by multigrid-preconditioned conjugate gradients from the dense
%   multilinear fit. Arguments, options and results as simplexFit's.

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
