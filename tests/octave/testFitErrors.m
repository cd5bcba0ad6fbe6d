function testFitErrors(modules)
%TESTFITERRORS  Every identified error of logCreepOutput, powCreepOutput,
%   fitLogCreep and fitPowCreep: too few arguments, matrices where
%   vectors of samples belong, arguments of the wrong class, size or
%   value, records of different lengths, too short or not finite, unknown
%   options, unstable creep steps, records that do not excite the structure
%   or give no positive linear gain. Each raises its identifier with a
%   message that names the argument and what it needs (the fragments
%   below), and leaves every argument as it was. Cases that reach a
%   simulator run when it is among MODULES (default: those compiled on the
%   path).
if nargin < 1
    modules = builtModules();
end
dt = 1e-3;
u = triangleWithHolds(dt, [0 10 0], 20, 0.1);
y = 0.8 * u + 0.1 * sin(u);
N = numel(u);
% Trajectories of the right size for nPlay = 1, nDec = 2, nCreep = 1 and
% for one power-creep operator, over three inputs.
X = zeros(3, 4);
Z = zeros(1, 4);
logArgs = {X, [1 2 3], [0.8 0.2], 0.1, 2};
powArgs = {Z, [1 2 3], [0.8 0.2]};
constant = 5 * ones(1, N);
cases = {
    % function, arguments, identifier, fragments of the message, module needed
    'logCreepOutput', with(logArgs, 1, single(X)), 'MyToolbox:arg:type', {'Argument 1 (X)', 'double'}, ''
    'logCreepOutput', with(logArgs, 2, complex([1 2 3])), 'MyToolbox:arg:type', {'Argument 2 (u)', 'complex'}, ''
    'logCreepOutput', with(logArgs, 3, sparse([0.8 0.2])), 'MyToolbox:arg:type', {'Argument 3 (w)', 'sparse'}, ''
    'logCreepOutput', with(logArgs, 5, 1.5), 'MyToolbox:arg:value', {'Argument 5 (nDec)', 'nonnegative integer', '1.5'}, ''
    'logCreepOutput', with(logArgs, 5, -1), 'MyToolbox:arg:value', {'Argument 5 (nDec)'}, ''
    'logCreepOutput', with(logArgs, 3, []), 'MyToolbox:arg:length', {'Argument 3 (w)', 'at least 1'}, ''
    'logCreepOutput', with(logArgs, 3, [0.8 0.2 0.1]), 'MyToolbox:arg:shape', {'Argument 1 (X)', '2 + 2*1 = 4 rows', '3-by-4'}, ''
    'logCreepOutput', with(logArgs, 4, [0.1 0.1]), 'MyToolbox:arg:shape', {'Argument 1 (X)', '= 5 rows'}, ''
    'logCreepOutput', with(logArgs, 1, zeros(3, 3)), 'MyToolbox:arg:shape', {'Argument 1 (X)', 'numel(u) + 1 = 4 columns', '3-by-3'}, ''
    'logCreepOutput', with(logArgs, 1, zeros(3, 4, 2)), 'MyToolbox:arg:shape', {'Argument 1 (X)', '3-by-4-by-2'}, ''
    'powCreepOutput', with(powArgs, 1, 'ab'), 'MyToolbox:arg:type', {'Argument 1 (X)', 'double'}, ''
    'powCreepOutput', with(powArgs, 3, [0.8 0.2 0.1]), 'MyToolbox:arg:shape', {'Argument 1 (X)', 'nPlay = numel(w) - 1 = 2 rows'}, ''
    'powCreepOutput', with(powArgs, 2, [1 2]), 'MyToolbox:arg:shape', {'Argument 1 (X)', 'numel(u) + 1 = 3 columns'}, ''
    'powCreepOutput', with(powArgs, 3, zeros(1, 0)), 'MyToolbox:arg:length', {'Argument 3 (w)'}, ''
    };
fits = {'fitLogCreep', 'simLogCreep'; 'fitPowCreep', 'simPowCreep'};
for f = 1:2
    [name, simulator] = fits{f, :};
    cases = [cases; {
        name, {u, y}, 'MyToolbox:sim:nrhs', {'At least 3 inputs required; got 2.'}, ''
        name, {}, 'MyToolbox:sim:nrhs', {'got 0'}, ''
        name, {[u; u], [y; y], dt}, 'MyToolbox:arg:shape', {'Argument 1 (u) must be a vector', sprintf('2-by-%d', N)}, ''
        name, {u, [y; y], dt}, 'MyToolbox:arg:shape', {'Argument 2 (y) must be a vector'}, ''
        name, {int32(u), y, dt}, 'MyToolbox:arg:type', {'Argument 1 (u)', 'double'}, ''
        name, {u, y(1:end - 1), dt}, 'MyToolbox:fit:length', {'Arguments 1 (u) and 2 (y)', sprintf('u holds %d and y holds %d', N, N - 1)}, ''
        name, {u, y, 0}, 'MyToolbox:arg:value', {'Argument 3 (dt)', 'positive finite scalar'}, ''
        name, {u, y, [dt dt]}, 'MyToolbox:arg:value', {'Argument 3 (dt)'}, ''
        name, {u, withElement(y, 5, NaN), dt}, 'MyToolbox:fit:nonFinite', {'Argument 2 (y)', 'sample 5 is NaN'}, ''
        name, {withElement(u, 9, -Inf), y, dt}, 'MyToolbox:fit:nonFinite', {'Argument 1 (u)', 'sample 9 is -Inf'}, ''
        name, {1, 2, dt}, 'MyToolbox:fit:tooShort', {'hold 1 samples'}, ''
        name, {u(1:9), y(1:9), dt}, 'MyToolbox:fit:tooShort', {'holds 9 samples', 'more than'}, ''
        name, {u, y, dt, 'tau0', 1}, 'MyToolbox:fit:option', {'Argument 4', 'option name', '''tau0'''}, ''
        name, {u, y, dt, 'r'}, 'MyToolbox:fit:option', {'name-value pairs'}, ''
        name, {u, y, dt, 'r', 'ab'}, 'MyToolbox:arg:type', {'Option ''r''', 'double'}, ''
        name, {u, y, dt, 'r', [1 0]}, 'MyToolbox:arg:value', {'Option ''r''', 'positive'}, ''
        name, {u, y, dt, 'r', [1 NaN]}, 'MyToolbox:arg:value', {'Option ''r'''}, ''
        name, {u, y, dt, 'x0', zeros(7, 1)}, 'MyToolbox:fit:length', {'Option ''x0''', 'it holds 7'}, ''
        name, {u, y, dt, 'skip', N}, 'MyToolbox:arg:value', {'Option ''skip''', sprintf('0 to %d', N - 1)}, ''
        name, {u, y, dt, 'skip', 2.5}, 'MyToolbox:arg:value', {'Option ''skip'''}, ''
        name, {u, y, dt, 'skip', N - 5}, 'MyToolbox:fit:tooShort', {'5 of them used after skipping'}, ''
        name, {constant, y, dt}, 'MyToolbox:fit:notExcited', {'Argument 1 (u) is constant'}, ''
        name, {u, -y, dt}, 'MyToolbox:fit:noLinearGain', {'w(1) = 0', 'w(1) > 0'}, simulator
        name, {u, 0 * y, dt}, 'MyToolbox:fit:noLinearGain', {'Argument 2 (y) is zero'}, simulator
        }]; %#ok<AGROW>
end
cases = [cases; {
    'fitLogCreep', {u, y, dt, 'r', 1, 'a', [], 'x0', NaN}, 'MyToolbox:fit:nonFinite', {'Option ''x0'''}, ''
    'fitLogCreep', {u, y, dt, 'a', [0 -1]}, 'MyToolbox:arg:value', {'Option ''a''', 'nonnegative'}, ''
    'fitLogCreep', {u, y, dt, 'tau', 0}, 'MyToolbox:arg:value', {'Option ''tau''', 'positive'}, ''
    'fitLogCreep', {u, y, dt, 'nDec', 0}, 'MyToolbox:arg:value', {'Option ''nDec''', 'positive integers'}, ''
    'fitLogCreep', {u, y, dt, 'nDec', [2 2.5]}, 'MyToolbox:arg:value', {'Option ''nDec'''}, ''
    'fitLogCreep', {u, y, dt, 'holdout', 1}, 'MyToolbox:arg:value', {'Option ''holdout''', 'between 0 and 1'}, ''
    'fitLogCreep', {u, y, dt, 'tau', dt / 2}, 'MyToolbox:fit:unstable', {'Option ''tau''', 'dt/tau = 2', 'tau must exceed dt/2'}, ''
    'fitLogCreep', {u, y, dt, 'tau', [0.01 dt / 3]}, 'MyToolbox:fit:unstable', {'dt/tau = 3'}, ''
    'fitLogCreep', {u, y, dt, 'r', 1, 'nDec', [2 1], 'x0', zeros(1, 3)}, 'MyToolbox:fit:length', {'Option ''x0''', 'must hold 2 elements (M = nPlay + nDec*nCreep', 'it holds 3'}, ''
    'fitLogCreep', {u(1:12), y(1:12), dt, 'tau', [0.01 0.1], 'nDec', 1}, 'MyToolbox:fit:tooShort', {'outside the held-out part', 'w: 9, c: 1'}, ''
    'fitLogCreep', {u, y, dt, 'r', [1 20]}, 'MyToolbox:fit:notExcited', {'w(3) (play operator 2, threshold 20)', 'spans 0 to 10'}, 'simLogCreep'
    'fitLogCreep', {u, y, dt, 'r', [1 2], 'a', [0 20]}, 'MyToolbox:fit:notExcited', {'c(2) (creep elements 2, dead zone 20)'}, 'simLogCreep'
    'fitPowCreep', {u, y, dt, 'r', 1, 'x0', NaN}, 'MyToolbox:fit:nonFinite', {'Option ''x0'''}, ''
    'fitPowCreep', {u, y, dt, 'b', 1}, 'MyToolbox:fit:option', {'''b'' and ''p'' go together', 'only ''b'''}, ''
    'fitPowCreep', {u, y, dt, 'fitDrift', false}, 'MyToolbox:fit:option', {'''fitDrift'' false', '''b'' and ''p'''}, ''
    'fitPowCreep', {u, y, dt, 'fitDrift', 2}, 'MyToolbox:arg:value', {'Option ''fitDrift''', 'true or false'}, ''
    'fitPowCreep', {u, y, dt, 'b', 1, 'p', 1}, 'MyToolbox:arg:value', {'Options ''b'' and ''p''', '1.001 <= p <= 10'}, ''
    'fitPowCreep', {u, y, dt, 'b', 1, 'p', 0.5}, 'MyToolbox:arg:value', {'Options ''b'' and ''p'''}, ''
    'fitPowCreep', {u, y, dt, 'b', -1, 'p', 2}, 'MyToolbox:arg:value', {'Options ''b'' and ''p''', 'toward the input'}, ''
    'fitPowCreep', {u, y, dt, 'r', [1 2], 'b', 600, 'p', 2}, 'MyToolbox:arg:value', {'Options ''b'' and ''p''', 'smallest threshold (1)'}, ''
    }];

checked = 0;
for k = 1:size(cases, 1)
    [name, args, id, fragments, needed] = cases{k, :};
    if ~isempty(needed) && ~any(strcmp(needed, modules))
        continue
    end
    label = sprintf('%s case %d (%s)', name, k, id);
    before = realDoubleBits(args);
    try
        feval(name, args{:});
        error('testFitErrors:noError', '%s: no error raised', label);
    catch err
        assert(strcmp(err.identifier, id), '%s: identifier %s, message "%s"', label, ...
            err.identifier, err.message);
        for f = 1:numel(fragments)
            assert(~isempty(strfind(err.message, fragments{f})), ...
                '%s: the message "%s" does not say "%s"', label, err.message, fragments{f});
        end
    end
    assert(isequal(realDoubleBits(args), before), '%s: an argument changed', label);
    checked = checked + 1;
end
assert(checked > 0, 'no case checked');
end

function v = withElement(v, position, value)
v(position) = value;
end
