function testSimplexFit(modules)
%TESTSIMPLEXFIT  simplexFit: samples of an affine map are reproduced at
%   every vertex to rounding whatever lambda, on grids of one to three
%   dimensions with uneven breakpoints and regions without samples; noisy
%   samples of a smooth map leave a residual near the noise and an error
%   at fresh points well below it, and lambda chosen by held-out error does
%   as well; points outside the domain are ignored and reported; sample
%   weights act as stated; samples that leave multilinear parts open give
%   a map continued flat; the compiled fit gives the plain-code
%   reference's map; samples of any magnitude and grids of many
%   dimensions give a map, or a refusal where the memory is not there; and
%   each error is identified, naming what is wrong, with every argument
%   left as it was.
%   testSimplexFit(MODULES) runs when simplexWeights, simplexInterp and
%   fitEngine are among MODULES (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simplexWeights', 'simplexInterp', 'fitEngine'}, modules))
    return
end
affineDataAreReproduced();
noisySamplesOfASmoothMap();
pointsOutsideAreIgnored();
sampleWeightsAndOutputs();
undeterminedPartsAreFlat();
agreesWithThePlainReference();
unitsAndDimensionsDoNotBreakIt();
errorsAreIdentified();
end

function X = spread(low, high, P)
% P points evenly spread over the box from LOW to HIGH (columns), the same
% on every host: an additive sequence with irrational steps.
steps = [0.8191725133961645 0.6710436067037893 0.5497004779019703];
n = numel(low);
X = bsxfun(@plus, low(:), bsxfun(@times, high(:) - low(:), mod((1:P)' * steps(1:n), 1)'));
end

function X = cycledRows(X, n)
% The rows of X repeated in turn to n rows.
X = X(mod(0:n - 1, size(X, 1)) + 1, :);
end

function values = atVertices(f, B, N)
% f at every vertex, in the order of V's rows.
n = numel(N);
axes = arrayfun(@(i) B(i, 1:N(i) + 1), 1:n, 'UniformOutput', false);
if n == 1
    values = f(axes{1}(:)');
    values = values(:);
    return
end
grids = cell(1, n);
[grids{:}] = ndgrid(axes{:});
values = f(cell2mat(cellfun(@(g) g(:)', grids, 'UniformOutput', false)'))';
end

function affineDataAreReproduced()
% Affine data: the second differences vanish on the affine map, which meets
% every sample, so it is the fit whatever lambda; a hole in the samples and
% uneven breakpoints change nothing.
grids = {
    % B, N, L, U, affine map, no samples where the first coordinate lies
    % in this range (the vertices of the cells there are empty)
    [0 0.1 0.5 2 2.25 3], 5, 0, 3, @(x) 2.5 - 1.5 * x(1, :), [0.45 2.3]
    [0 0.3 1 1.7 2.5 3 4 4.2 5; -1 -0.5 0.5 1 2 3.5 4 0 0], [8; 6], [0 -1], [5 4], @(x) 0.3 - 1.7 * x(1, :) + 2.5 * x(2, :), [1.6 3.1]
    [0 1 1.5 4; 10 20 25 30; -1 0 1 0], [3; 3; 2], [0 10 -1], [4 30 1], @(x) 1 + 0.5 * x(1, :) - 0.01 * x(2, :) + 3 * x(3, :), [0.95 4]
    };
for g = 1:size(grids, 1)
    [B, N, L, U, f, hole] = grids{g, :};
    X = spread(L, U, 100 * numel(N));
    X = X(:, X(1, :) < hole(1) | X(1, :) > hole(2));
    expected = atVertices(f, B, N);
    scale = max(abs(expected));
    for lambda = [1e-12 1e-6 1e-2 1 1e6 1e12]
        [V, report] = simplexFit(B, N, L, U, X, f(X), 'lambda', lambda);
        label = sprintf('affine data, grid %d, lambda %g', g, lambda);
        assert(max(abs(V - expected)) <= 1e-13 * scale, '%s: vertex error %g', label, max(abs(V - expected)));
        assert(report.residualMax <= 1e-13 * scale, '%s: residual %g', label, report.residualMax);
        assert(report.lambda == lambda && report.undetermined == 0, '%s: report', label);
        assert(~isempty(report.emptyVertices), '%s: no vertex without samples', label);
    end
end
end

function noisySamplesOfASmoothMap()
% 2000 samples with noise of RMS 0.01 on an 11-by-11 grid: the residual is
% the noise (within 10 %), and the fitted map is within 0.005 RMS (0.02 at
% most) of the map at 1000 fresh points; the map's own interpolant from
% its vertex values is off by 0.0046 RMS there. Choosing lambda among
% candidates by held-out error does as well.
f = @(x) 0.5 * sin(2 * x(1, :)) .* cos(1.5 * x(2, :)) + 0.2 * x(1, :) .* x(2, :);
B = [linspace(0, 2, 11); linspace(0, 1.5, 11)];
N = [10; 10];
L = [0 0];
U = [2 1.5];
sigma = 0.01;
X = spread(L, U, 2000);
Y = f(X) + sigma * seededNoise(2000, 11);
fresh = spread(L, U, 3000);
fresh = fresh(:, 2001:3000);
candidates = 10 .^ (-9:-3);
fits = {{}, {'lambda', candidates}, {'lambda', candidates, 'holdout', 0.3}};
for k = 1:numel(fits)
    [V, report] = simplexFit(B, N, L, U, X, Y, fits{k}{:});
    label = sprintf('noisy samples, options %d', k);
    assert(abs(report.residualRms / sigma - 1) < 0.1, '%s: residual RMS %g', label, report.residualRms);
    miss = simplexInterp(B, N, V, L, U, fresh) - f(fresh);
    assert(sqrt(mean(miss .^ 2)) < 0.5 * sigma && max(abs(miss)) < 2 * sigma, ...
        '%s: error at fresh points %g RMS, %g at most', label, sqrt(mean(miss .^ 2)), max(abs(miss)));
    if k > 1
        assert(isequal([report.candidates.lambda], candidates) && ...
            report.lambda == candidates(find([report.candidates.heldOutRms] == ...
            min([report.candidates.heldOutRms]), 1)), '%s: lambda not the best held-out candidate', label);
    end
end
end

function pointsOutsideAreIgnored()
% Points below or above the bounds, and in bounds but beyond the
% breakpoints, are reported and leave the fit as it is without them.
B = [0 1 2 3; 0 1 2 0];
N = [3; 2];
L = [0 0];
U = [3 2.5];
X = spread(L, U, 200);
Y = sin(X(1, :)) + X(2, :);
[V, report] = simplexFit(B, N, L, U, X, Y);
far = [-1 1 3.5 1 2; 1 -0.5 1 2.25 2.4];
order = [1:100, 201:203, 101:200, 204:205];
Xall = [X, far];
Yall = [Y, 5 * ones(1, 5)];
[Vall, reportAll] = simplexFit(B, N, L, U, Xall(:, order), Yall(order));
beyond = Xall(2, order) > 2 | order > 200;
assert(nnz(beyond) > 5 && isequal(reportAll.outside, find(beyond)), 'outside: %s', mat2str(reportAll.outside));
assert(isequal(reportAll.samples, find(~beyond)), 'samples fitted');
assert(max(abs(Vall - V)) <= 1e-12, 'the points outside changed the fit by %g', max(abs(Vall - V)));
assert(all(isnan(reportAll.residual(beyond))) && ~any(isnan(reportAll.residual(~beyond))), ...
    'residuals at the points outside, or none at a sample fitted');
assert(isequal(report.outside, find(X(2, :) > 2)), 'outside, without the far points');
end

function sampleWeightsAndOutputs()
% A sample of weight 0 is as if it were left out; scaling every weight
% changes nothing; two outputs are fitted as two fits of one.
B = [0 0.5 1.5 2; 0 1 2 0];
N = [3; 2];
L = [0 0];
U = [2 2];
X = spread(L, U, 150);
Y = [cos(X(1, :)) .* X(2, :); X(1, :) .^ 2];
w = 1 + mod(1:150, 3);
w(7:7:150) = 0;
kept = w > 0;
[V, report] = simplexFit(B, N, L, U, X, Y, 'weights', w);
[Vkept, reportKept] = simplexFit(B, N, L, U, X(:, kept), Y(:, kept), 'weights', w(kept));
assert(max(max(abs(V - Vkept))) <= 1e-12, 'a weight of 0 changed the fit');
assert(isequal(report.samples, find(kept)) && isequal(report.emptyVertices, reportKept.emptyVertices), ...
    'samples of weight 0 counted');
Vscaled = simplexFit(B, N, L, U, X, Y, 'weights', 1e3 * w);
assert(max(max(abs(Vscaled - V))) <= 1e-12, 'scaled weights changed the fit');
for q = 1:2
    Vq = simplexFit(B, N, L, U, X, Y(q, :), 'weights', w);
    assert(max(abs(Vq - V(:, q))) <= 1e-12, 'output %d fitted apart differs', q);
end
end

function undeterminedPartsAreFlat()
% Samples on one grid line of a 2-D grid leave the slope across it (two
% bilinear combinations) open: the map is continued flat across the line.
% A single sample gives the constant map.
B = [0 1 2 3 4; 0 1 2 3 0];
N = [4; 3];
L = [0 0];
U = [4 3];
X = [spread(0, 4, 40); ones(1, 40)];
[V, report] = simplexFit(B, N, L, U, X, sin(X(1, :)));
assert(report.undetermined == 2 && all(isfinite(V)), 'samples on a line: %d undetermined', report.undetermined);
assert(report.residualRms < 0.1, 'samples on a line: residual %g', report.residualRms);
[V, report] = simplexFit(B, N, L, U, [1.5; 2.5], 7);
assert(report.undetermined == 3 && max(abs(V - 7)) <= 1e-12, 'one sample: the map is not constant');
end

function agreesWithThePlainReference()
% The compiled fit against the plain-code reference it replaces, over grids
% of one to three dimensions, with weights, several lambda and points
% outside: both solve to a relative residual of 1e-8, so the maps agree to
% about that, and the reports' choices exactly.
reference = fullfile(fileparts(mfilename('fullpath')), 'reference');
addpath(reference);
restorePath = onCleanup(@() rmpath(reference));
cases = {
    % B, N, L, U, points, outputs, options
    [0 0.5 1.5 2 4], 4, 0, 4, spread(-0.5, 4.5, 60), @(x) [sin(x); x .^ 2], {}
    [0 1 2 3 4; 0 0.5 1 3 0], [4; 3], [0 0], [4 3], spread([0 0], [4.2 3], 400), @(x) cos(x(1, :)) .* x(2, :), {'lambda', [1e-4 1e-2 1]}
    [0 1 1.5 4; 10 20 25 30; -1 0 1 0], [3; 3; 2], [0 10 -1], [4 30 1], spread([0 10 -1], [4 30 1], 500), @(x) x(1, :) .* x(3, :) + 0.01 * x(2, :), {'weights', 1 + mod(1:500, 3)}
    [0 1; 0 1; 0 1; 0 1], ones(4, 1), zeros(1, 4), ones(1, 4), cycledRows(spread(zeros(1, 3), ones(1, 3), 30), 4), @(x) prod(x, 1), {}
    };
for k = 1:size(cases, 1)
    [B, N, L, U, X, f, options] = cases{k, :};
    Y = f(X);
    [V, report] = simplexFit(B, N, L, U, X, Y, options{:});
    [expected, expectedReport] = referenceSimplexFit(B, N, L, U, X, Y, options{:});
    label = sprintf('simplexFit against the reference, case %d', k);
    assertRelative(V, expected, 1e-6 * max(1, max(abs(expected(:)))), label);
    assert(isequal(report.samples, expectedReport.samples) && isequal(report.outside, expectedReport.outside) ...
        && isequal(report.emptyVertices, expectedReport.emptyVertices), '%s: the samples reported', label);
    assert(report.lambda == expectedReport.lambda && report.undetermined == expectedReport.undetermined, ...
        '%s: lambda %g (expected %g), undetermined %d (expected %d)', label, report.lambda, ...
        expectedReport.lambda, report.undetermined, expectedReport.undetermined);
    assertRelative(report.residualRms, expectedReport.residualRms, 1e-6 * max(abs(Y(:))), label);
end
end

function unitsAndDimensionsDoNotBreakIt()
% Samples in any units give the map in those units: scaled by a power of
% two to the bit, by 1e155 or 1e-200 to rounding. One cell of 12 or 20
% dimensions (2^n vertices, 500 samples) is fitted without a dense
% 2^n-by-2^n matrix; 30 dimensions need more memory than a machine has and
% are refused before anything is allocated.
B = [0 1 2 3 4; 0 1 2 3 0];
N = [4; 3];
X = spread([0 0], [4 3], 200);
Y = sin(X(1, :)) + X(2, :) .^ 2;
V = simplexFit(B, N, [0 0], [4 3], X, Y);
assertSameBits(simplexFit(B, N, [0 0], [4 3], X, 2 ^ -600 * Y), 2 ^ -600 * V, 'samples scaled by 2^-600');
for scale = [1e155 1e300 1e-200]
    [scaled, report] = simplexFit(B, N, [0 0], [4 3], X, scale * Y);
    assertRelative(scaled / scale, V, 1e-12 * max(abs(V)), sprintf('samples scaled by %g', scale));
    assert(isfinite(report.residualRms), 'samples scaled by %g: residual RMS %g', scale, report.residualRms);
end
for n = [12 20]
    X = mod(cycledRows(spread(zeros(1, 3), ones(1, 3), 500), n) + (0:n - 1)' * 0.1234, 1);
    [V, report] = simplexFit([zeros(n, 1) ones(n, 1)], ones(n, 1), zeros(1, n), ones(1, n), X, sum(X, 1), ...
        'progress', false);
    % Weakly seen combinations are continued flat, at a residual near
    % 1e-4 of the data (the plain-code fit gives the same at n = 10).
    assert(numel(V) == 2 ^ n && all(isfinite(V)) && report.residualRms < 1e-3, ...
        'one cell of %d dimensions: residual RMS %g', n, report.residualRms);
end
n = 30;
try
    simplexFit([zeros(n, 1) ones(n, 1)], ones(n, 1), zeros(1, n), ones(1, n), 0.5 * ones(n, 1), 1);
    error('testSimplexFit:noError', 'a one-cell grid of 30 dimensions was not refused');
catch err
    assert(strcmp(err.identifier, 'MyToolbox:fit:memory'), '30 dimensions: %s (%s)', err.message, err.identifier);
end
end

function errorsAreIdentified()
grid = {[0 1 2; 10 20 0], [2; 1], [0; 10], [2; 20]};
X = [0.5 1 1.5; 12 15 18];
Y = [1 2 3];
args = [grid, {X, Y}];
wide = repmat(0:65535, 2, 1);
cases = {
    % arguments, identifier, fragments of the message
    args(1:5), 'MyToolbox:sim:nrhs', {'At least 6 inputs required; got 5.'}
    with(args, 1, [0 1 1; 10 20 0]), 'MyToolbox:arg:value', {'Argument 1 (B) row 1 must increase strictly'}
    with(args, 2, [2.5; 1]), 'MyToolbox:arg:value', {'Argument 2 (N) element 1 must be an integer'}
    with(args, 5, X(1, :)), 'MyToolbox:arg:shape', {'Argument 5 (X) must have 2 rows'}
    with(args, 5, single(X)), 'MyToolbox:arg:type', {'Argument 5 (X) must be a real, full double array'}
    with(with(args, 1, wide), 2, [65535; 65535]), 'MyToolbox:arg:size', {'The number of grid vertices'}
    with(args, 6, int8(Y)), 'MyToolbox:arg:type', {'Argument 6 (Y)', 'double'}
    with(args, 6, [1 2]), 'MyToolbox:fit:length', {'Argument 6 (Y)', 'P = 3', 'it is 1-by-2'}
    with(args, 6, Y'), 'MyToolbox:fit:length', {'Argument 6 (Y)', 'it is 3-by-1'}
    with(with(args, 5, zeros(2, 0)), 6, zeros(1, 0)), 'MyToolbox:fit:tooShort', {'Argument 5 (X) holds no points'}
    with(args, 5, [0.5 NaN 1.5; 12 15 18]), 'MyToolbox:fit:nonFinite', {'Argument 5 (X)', 'element (1, 2) is NaN'}
    with(args, 6, [1 Inf 3]), 'MyToolbox:fit:nonFinite', {'Argument 6 (Y)', 'element (1, 2) is Inf'}
    with(args, 5, [5 -1 1; 12 15 40]), 'MyToolbox:fit:tooShort', {'of the 3 points', '0 lie inside the domain'}
    [args, {'weights', [1 0 -1]}], 'MyToolbox:arg:value', {'Option ''weights''', 'nonnegative'}
    [args, {'weights', [1 1]}], 'MyToolbox:fit:length', {'Option ''weights''', 'one weight per point, 3', 'it holds 2'}
    [args, {'weights', [1 NaN 1]}], 'MyToolbox:fit:nonFinite', {'Option ''weights''', 'weight 2 is NaN'}
    [args, {'weights', [0 0 0]}], 'MyToolbox:fit:tooShort', {'3 lie inside the domain', 'none of them has a weight above 0'}
    [args, {'lambda', 0}], 'MyToolbox:arg:value', {'Option ''lambda''', 'positive finite'}
    [args, {'lambda', [1 Inf]}], 'MyToolbox:arg:value', {'Option ''lambda'''}
    [args, {'lambda', []}], 'MyToolbox:arg:value', {'Option ''lambda'''}
    [args, {'lambda', [1e-6 1e-4], 'holdout', 1}], 'MyToolbox:arg:value', {'Option ''holdout''', 'between 0 and 1'}
    [args, {'lambda', [1e-6 1e-4], 'holdout', 0.1}], 'MyToolbox:fit:tooShort', {'3 are fitted and 0 held out'}
    [args, {'smoothing', 1}], 'MyToolbox:fit:option', {'Argument 7', 'weights, lambda, holdout', '''smoothing'''}
    [args, {'lambda'}], 'MyToolbox:fit:option', {'name-value pairs'}
    [args, {'lambda', 'ab'}], 'MyToolbox:arg:type', {'Option ''lambda''', 'double'}
    };
for k = 1:size(cases, 1)
    [caseArgs, id, fragments] = cases{k, :};
    before = realDoubleBits(caseArgs);
    try
        simplexFit(caseArgs{:});
        error('testSimplexFit:noError', 'error case %d: no error raised', k);
    catch err
        assert(strcmp(err.identifier, id), 'error case %d: identifier %s, expected %s (%s)', ...
            k, err.identifier, id, err.message);
        for f = 1:numel(fragments)
            assert(~isempty(strfind(err.message, fragments{f})), ...
                'error case %d: message "%s" lacks "%s"', k, err.message, fragments{f});
        end
    end
    assert(isequal(realDoubleBits(caseArgs), before), 'error case %d: an argument changed', k);
end
% The core's errors come as simplexFit's own: in Octave led by its name,
% not the module's.
unsorted = with(args, 1, [0 1 1; 10 20 0]);
expected = 'Argument 1 (B) row 1 must increase strictly over columns 1 to 3; column 3 holds 1 after 1.';
if exist('OCTAVE_VERSION', 'builtin')
    expected = ['simplexFit: ' expected];
end
try
    simplexFit(unsorted{:});
catch err
    assert(strcmp(err.message, expected), 'message "%s"', err.message);
end
end
