function testSimplexWeights(modules)
%TESTSIMPLEXWEIGHTS  simplexWeights through the host, against
%   simplexInterp: for V with -0, subnormal and infinite values, summing
%   weight times vertex value in order from +0, leaving out the weights of
%   0, gives simplexInterp's bits at every point; a point out of domain
%   (where simplexInterp gives 1e99) has vertex number 0 and weight NaN,
%   every other vertex number indexes a row of V; the vertex numbers alone
%   are the same; and each error's identifier and exact message, with
%   every argument left as it was.
%   testSimplexWeights(MODULES) runs when both modules are among MODULES
%   (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
if ~all(ismember({'simplexWeights', 'simplexInterp'}, modules))
    return
end
weights = toolboxFunction('simplexWeights');
interp = toolboxFunction('simplexInterp');

% Three dimensions of uneven breakpoints; the bounds reach beyond the
% breakpoints in dimension 3, so some points in bounds have no cell.
B = [0 0.5 2 3; -1 0 1 0; 0 0.25 0.5 1];
N = [3; 2; 3];
L = [0 -1 -0.5];
U = [3 1 1];
M = prod(N + 1);
% Points of an evenly spread sequence over a box around the bounds, then
% every breakpoint combination (vertices, faces, the last breakpoints),
% ties of normalised coordinates, and NaN.
P = 2000;
X = bsxfun(@plus, [-0.2; -1.2; -0.7], bsxfun(@times, [3.4; 2.4; 1.9], ...
    mod((1:P)' * [0.8191725133961645 0.6710436067037893 0.5497004779019703], 1)'));
[b1, b2, b3] = ndgrid(B(1, :), B(2, 1:3), B(3, :));
X = [X, [b1(:)'; b2(:)'; b3(:)'], [0.25 1.25 NaN; -0.5 0.5 0; 0.125 0.375 0.5]];
V = [reshape(seededNoise(2 * M, 7), M, 2), -0.0 * ones(M, 1)];
V(5, 1) = 3e-320;
V(7, 2) = Inf;
V(11, 2) = -Inf;

before = realDoubleBits({B, N, L, U, X});
[G, W] = weights(B, N, L, U, X);
assert(isequal(realDoubleBits({B, N, L, U, X}), before), 'an argument changed');
Y = interp(B, N, V, L, U, X);
assert(isequal(size(G), [4, size(X, 2)]) && isequal(size(W), size(G)), 'results of the wrong size');
outside = G(1, :) == 0;
assert(all(all(Y(:, outside) == 1e99)) && ~any(any(Y(:, ~outside) == 1e99)), ...
    'vertex number 0 does not mark exactly the points out of domain');
assert(all(all(G(:, outside) == 0)) && all(all(isnan(W(:, outside)))), 'a point out of domain is not marked');
inside = G(:, ~outside);
assert(all(inside(:) >= 1 & inside(:) <= M & inside(:) == round(inside(:))), 'a vertex number is not a row of V');
assert(nnz(~outside) > P / 4 && nnz(outside) > P / 4, 'too few points in or out of the domain');
for p = find(~outside)
    y = zeros(1, size(V, 2));
    for k = 1:size(G, 1)
        if W(k, p) ~= 0
            y = y + W(k, p) * V(G(k, p), :);
        end
    end
    assertSameBits(y', Y(:, p), sprintf('point %d', p));
end
assertSameBits(weights(B, N, L, U, X), G, 'the vertex numbers alone');
checkErrors(weights);
end

function checkErrors(weights)
if exist('OCTAVE_VERSION', 'builtin')
    prefix = [func2str(weights) ': '];
else
    prefix = '';
end
grid = {[0 1 2; 10 20 0], [2; 1], [0; 10], [2; 20], [1; 20]};
wide = repmat(0:65535, 2, 1);
cases = {
    grid(1:4), 'MyToolbox:sim:nrhs', 'At least 5 inputs required; got 4.'
    with(grid, 5, complex([1; 20])), 'MyToolbox:arg:type', 'Argument 5 (X) must be a real, full double array; it is complex.'
    with(grid, 3, single([0; 10])), 'MyToolbox:arg:type', 'Argument 3 (L) must be a real, full double array; it is not of class double.'
    with(grid, 2, [2.5; 1]), 'MyToolbox:arg:value', 'Argument 2 (N) element 1 must be an integer from 0 to 2147483647; got 2.5.'
    with(grid, 1, [0 1 1; 10 20 0]), 'MyToolbox:arg:value', 'Argument 1 (B) row 1 must increase strictly over columns 1 to 3; column 3 holds 1 after 1.'
    with(grid, 4, 2), 'MyToolbox:arg:length', 'Argument 4 (U) must hold at least 2 elements (the rows of N); it holds 1.'
    with(grid, 5, [1 20]), 'MyToolbox:arg:shape', 'Argument 5 (X) must have 2 rows (the rows of N); it has 1.'
    with(with(grid, 1, wide), 2, [65535; 65535]), 'MyToolbox:arg:size', 'The number of grid vertices (the product of N + 1) is 4294967296; at most 2147483647 is supported.'
    };
for k = 1:size(cases, 1)
    [args, id, message] = cases{k, :};
    before = realDoubleBits(args);
    try
        [G, W] = weights(args{:}); %#ok<ASGLU>
        error('testSimplexWeights:noError', 'case %d (%s): no error raised', k, message);
    catch err
        assert(strcmp(err.identifier, id), 'case %d: identifier %s, expected %s', k, err.identifier, id);
        assert(strcmp(err.message, [prefix message]), 'case %d: message\n  "%s"\nexpected\n  "%s"', ...
            k, err.message, [prefix message]);
    end
    assert(isequal(realDoubleBits(args), before), 'case %d: an argument changed', k);
end
end
