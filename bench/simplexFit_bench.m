function simplexFit_bench(which, implementation)
%SIMPLEXFIT_BENCH  Time simplexFit on large grids, one case per call.
%   simplexFit_bench(WHICH) fits a smooth map with noise, sampled at 10^6
%   uniform random points, on the grid of case WHICH, and prints the time
%   of simplexWeights and of simplexFit, the solver's iterations, the
%   residual and the peak memory of the process (Linux):
%     1  two dimensions, 1000 x 1000 breakpoints (10^6 vertices)
%     2  three dimensions, 100 x 100 x 100 (10^6 vertices)
%     3  one dimension, 10^6 breakpoints
%     4  two dimensions, 100 x 100, 10^5 samples (a smaller case)
%   simplexFit_bench(WHICH, 'reference') runs the plain-code fit the
%   toolbox had before its compiled core (tests/octave/reference).
%   Run each case in a fresh Octave (or MATLAB), so that the peak memory
%   is its own, with the toolbox on the path, e.g. from the top folder
%   after a build:
%     for c in 1 2 3 4; do octave-cli --eval "addpath('build/toolbox', 'bench'); simplexFit_bench($c)"; done
cases = {
    % dimensions, breakpoints per dimension, samples
    2, 1000, 1e6
    3, 100, 1e6
    1, 1e6, 1e6
    2, 100, 1e5
    };
if nargin < 2
    implementation = 'compiled';
end
[n, k, P] = cases{which, :};
rand('seed', 1);
randn('seed', 2);
B = repmat(linspace(0, 1, k), n, 1);
N = (k - 1) * ones(n, 1);
L = zeros(n, 1);
U = ones(n, 1);
X = rand(n, P);
sigma = 0.01;
Y = sin(3 * X(1, :)) .* cos(2 * sum(X, 1)) + sigma * randn(1, P);
tic;
simplexWeights(B, N, L, U, X);
weights = toc;
if strcmp(implementation, 'reference')
    addpath(fullfile(fileparts(fileparts(mfilename('fullpath'))), 'tests', 'octave', 'reference'));
    fit = @() referenceSimplexFit(B, N, L, U, X, Y);
else
    fit = @() simplexFit(B, N, L, U, X, Y, 'progress', false);
end
tic;
[V, report] = fit();
elapsed = toc;
fprintf(['%d-D, %d^%d = %d vertices, %d samples: simplexWeights %.2f s, simplexFit (%s) %.2f s ' ...
    '(%d iterations, lambda %.3g), residual RMS %.12g (noise %.4f), %d vertices without samples, ' ...
    'peak memory %s\n'], n, k, n, numel(V), P, weights, implementation, elapsed, report.iterations, ...
    report.lambda, report.residualRms, sigma, numel(report.emptyVertices), peakMemory());
if strcmp(getenv('FIT_BENCH_SAVE'), '1')
    % The samples, for the Python benchmark to fit the same.
    save('-v7', getenv('FIT_BENCH_FILE'), 'B', 'N', 'L', 'U', 'X', 'Y');
end
end

function text = peakMemory()
text = 'unknown';
status = '/proc/self/status';
if exist(status, 'file')
    peak = regexp(fileread(status), 'VmHWM:\s*(\d+)', 'tokens', 'once');
    if ~isempty(peak)
        text = sprintf('%.2f GB', str2double(peak{1}) / 2^20);
    end
end
end
