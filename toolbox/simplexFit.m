function [V, report] = simplexFit(varargin)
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
%     'progress' false: no progress lines. Default true.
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
%     The samples enter through their simplices, n + 1 vertices each, into
%     a sparse system solved by conjugate gradients with a multigrid
%     preconditioner, to a relative residual of 1e-8, in the compiled
%     module fitEngine: memory and time grow in proportion to M + P (10^6
%     vertices and 10^6 samples take about 2 s and 0.3 GB in two
%     dimensions on one core), and a fit that would need more memory than
%     the machine has is refused before it starts. Each lambda candidate
%     costs one more fit. Should the solver stop after 500 iterations
%     short of that residual, it warns (MyToolbox:fit:notConverged) and
%     returns what it has. A fit that runs longer than about 2 s reports
%     its progress every few seconds; 'progress', false silences it.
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
%     still be singular to the precision of doubles, MyToolbox:fit:memory when
%     the fit needs more memory than the machine gives.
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

results = runFit('simplexFit', 'simplexMap', 9, varargin);
[V, residual, summary, residualRms, residualMax, outside, used, empty, candidates] = results{:};
outcome = summary(1);
if outcome ~= 0
    mapFailure(outcome, summary, size(varargin{5}, 2));
end
if summary(8) > 1e-8
    warning('MyToolbox:fit:notConverged', ['simplexFit: the solver stopped after %d iterations at a ' ...
        'relative residual of %.3g, above the 1e-8 sought.'], summary(7), summary(8));
end
report.residual = residual;
report.residualRms = residualRms;
report.residualMax = residualMax;
report.samples = find(used);
report.outside = find(outside);
report.emptyVertices = find(empty);
report.lambda = summary(5);
report.candidates = struct('lambda', num2cell(candidates(1, :)), 'heldOutRms', num2cell(candidates(2, :)));
report.undetermined = summary(6);
report.iterations = summary(7);
end

function mapFailure(outcome, summary, P)
% The error of a fit that gives no map (outcome and summary as fitEngine
% reports them).
switch outcome
    case 1
        toolboxError('MyToolbox:fit:tooShort', ['No sample can be fitted: of the %d points of argument ' ...
            '5 (X), %d lie inside the domain, and none of them has a weight above 0.'], P, summary(2));
    case 2
        toolboxError('MyToolbox:fit:tooShort', ['With %d samples to fit and a holdout of %g, %d are ' ...
            'fitted and %d held out; choosing among lambda candidates needs both.'], ...
            summary(3) + summary(4), summary(9), summary(3), summary(4));
    otherwise
        toolboxError('MyToolbox:fit:singular', ['The fit''s equations are singular to the precision of ' ...
            'doubles (lambda = %g); a smaller lambda, or breakpoints spaced less unevenly, may help.'], ...
            summary(5));
end
end

%!test
%! % Samples of an affine map: the fit gives its values at the vertices.
%! B = [0 1 2; 0 0.5 1];  N = [2; 2];
%! [x, y] = meshgrid (0:0.25:2, 0:0.125:1);
%! X = [x(:)'; y(:)'];
%! V = simplexFit (B, N, [0 0], [2 1], X, 2 + 2 * X(1, :) - X(2, :));
%! assert (V', [2 4 6 1.5 3.5 5.5 1 3 5], 1e-8);
%!error id=MyToolbox:sim:nrhs simplexFit (1)
