function testCreepModel(modules)
%TESTCREEPMODEL  The functions of model structs. simCreep, invCreep and
%   creepState give the bits of the modules called directly, for models of
%   both families, with and without an offset, at another step, from a
%   state and within a range; continued with the returned state they give
%   the bits of one call, and the compensated input simulated gives the
%   desired output back. saveCreepModel and loadCreepModel give back the
%   same bits (also for numbers that jsondecode alone rounds), read a file
%   written by hand in the same format and refuse other files; every
%   argument error raises its identifier with a message that names the
%   argument. testCreepModel(MODULES) checks the families whose modules
%   are among MODULES (default: those compiled on the path).
if nargin < 1
    modules = builtModules();
end
families = {'log', {'simLogCreep', 'invLogCreep', 'invLogCreepLimited'}
    'pow', {'simPowCreep', 'invPowCreep', 'invPowCreepLimited'}};
dt = 1e-4;
u = triangleWithHolds(dt, [0 3 1 2.5 0.5 2], 300, 0.01);
checked = 0;
for f = 1:size(families, 1)
    [family, needed] = families{f, :};
    if ~all(ismember(needed, modules))
        continue
    end
    model = fixture(family);
    checkAgainstModules(model, u);
    checkContinuation(model, u);
    checkRoundTrip(model, u);
    checkErrors(model, u);
    checked = checked + 1;
end
if checked == 0
    fprintf('testCreepModel: no family''s modules among %s\n', strjoin(modules, ', '));
end
checkModelFiles();
checkFileErrors();
end

function model = fixture(family)
% A small model of FAMILY as its fit returns it.
if strcmp(family, 'log')
    model = struct('dt', 1e-4, 'r', [0.5 1 2], 'a', [0 0.5], 'nDec', 3, 'tau', 1e-3, ...
        'nPlay', 3, 'nCreep', 2, 'M', 9, 'w', [0.1 0.05 0.03 0.02], 'c', [0.01 0.02]);
else
    model = struct('dt', 1e-4, 'r', [0.5 1 2], 'nPlay', 3, 'w', [0.1 0.05 0.03 0.02], ...
        'b', 0.5, 'p', 2);
end
end

function [simulate, compensate, output, M] = direct(model, family)
% The modules called directly with the fields of MODEL: simulate(N, dt, x0,
% u), compensate(N, dt, state, y, range) (range [] for none) and output(X,
% u), as logCreepOutput or powCreepOutput form it.
m = model;
if strcmp(family, 'log')
    simulate = @(N, dt, x0, u) simLogCreep(N, dt, m.r, m.a, m.nDec, m.tau, m.nPlay, m.nCreep, x0, u);
    args = @(N, dt, state, y) {N, dt, m.r, m.a, m.w, m.c, m.nDec, m.tau, m.nPlay, m.nCreep, state, y};
    [unlimited, limited] = deal(@invLogCreep, @invLogCreepLimited);
    output = @(X, u) logCreepOutput(X, u, m.w, m.c, m.nDec);
    M = m.M;
else
    simPow = toolboxFunction('simPowCreep');
    simulate = @(N, dt, x0, u) simPow(N, dt, m.r, m.b, m.p, m.nPlay, x0, u);
    args = @(N, dt, state, y) {N, dt, m.r, m.w, m.b, m.p, m.nPlay, state, y};
    [unlimited, limited] = deal(toolboxFunction('invPowCreep'), @invPowCreepLimited);
    output = @(X, u) powCreepOutput(X, u, m.w);
    M = m.nPlay;
end
compensate = @(N, dt, state, y, range) callCompensator(unlimited, limited, args(N, dt, state, y), range);
end

function [U, S] = callCompensator(unlimited, limited, args, range)
if isempty(range)
    [U, S] = unlimited(args{:});
else
    [U, S] = limited(args{:}, range(1), range(2));
end
end

function checkAgainstModules(model, u)
% Each function against the modules, over a table of option sets, for the
% model as a fit returns it and with its family named and an offset.
family = modelFamily(model);
[simulate, compensate, output, M] = direct(model, family);
N = numel(u);
history = u(1:400);
H = simulate(numel(history) + 1, model.dt, zeros(M, 1), history);
s0 = creepState(model, history);
assertSameBits(s0, H(:, end), [family ': creepState after a history']);
% The desired output of a faster sweep, so that the range limits it.
X = simulate(N + 1, model.dt, zeros(M, 1), 1.3 * u);
yd = output(X, 1.3 * u);
range = [0 1.1 * max(u)];
variants = {model, setfield(setfield(model, 'family', family), 'offset', 0.03)}; %#ok<SFLD>
cases = {
    % options, step, initial state
    {}, model.dt, zeros(M, 1)
    {'dt', 3e-4}, 3e-4, zeros(M, 1)
    {'state', s0}, model.dt, s0
    {'state', s0', 'dt', 7e-4}, 7e-4, s0
    };
for v = 1:numel(variants)
    m = variants{v};
    offset = 0;
    if isfield(m, 'offset')
        offset = m.offset;
    end
    for k = 1:size(cases, 1)
        [options, step, x0] = cases{k, :};
        label = sprintf('%s model %d, case %d', family, v, k);
        X = simulate(N + 1, step, x0, u);
        [y, state] = simCreep(m, u', options{:});
        assertSameBits(y, output(X, u) + offset, [label ': simCreep output']);
        assertSameBits(state, X(:, end), [label ': simCreep state']);
        assertSameBits(creepState(m, u, options{:}), X(:, end), [label ': creepState']);

        [Ud, Sd] = compensate(N, step, x0, yd - offset, []);
        [U, S] = invCreep(m, yd, options{:});
        assertSameBits(U, Ud, [label ': invCreep inputs']);
        assertSameBits(S, Sd, [label ': invCreep state']);

        [Ud, Sd] = compensate(N, step, x0, yd - offset, range);
        [U, S] = invCreep(m, yd, options{:}, 'range', range);
        assertSameBits(U, Ud, [label ': invCreep inputs within the range']);
        assertSameBits(S, Sd, [label ': invCreep state within the range']);
        assert(max(U) == range(2) && min(U) >= range(1), '%s: the range does not limit U', label);
    end
end
% The options' defaults, given explicitly, change nothing; a different
% step does.
[y, state] = simCreep(model, u, 'dt', model.dt, 'state', zeros(M, 1));
assertSameBits(y, simCreep(model, u), [family ': the default options']);
assert(~isequal(simCreep(model, u, 'dt', 3e-4), y), '%s: option dt makes no difference', family);
[U, S] = invCreep(model, yd, 'range', []);
assertSameBits(U, invCreep(model, yd), [family ': range []']);
% No samples: nothing happens.
[y, state] = simCreep(model, [], 'state', s0);
assert(isequal(size(y), [1 0]), '%s: simCreep of no samples gives %s', family, mat2str(size(y)));
assertSameBits(state, s0, [family ': simCreep of no samples, state']);
[U, S] = invCreep(model, zeros(0, 1), 'state', s0);
assert(isequal(size(U), [1 0]), '%s: invCreep of no samples gives %s', family, mat2str(size(U)));
assertSameBits(S, s0, [family ': invCreep of no samples, state']);
end

function checkContinuation(model, u)
% Two calls continued with the returned state give the bits of one call,
% and leave the state they were given as it was.
family = modelFamily(model);
model.offset = -0.5;
yd = simCreep(model, u);
N = numel(u);
range = [0.2 2.6];
[y, s] = simCreep(model, u);
[U, S] = invCreep(model, yd);
[UL, SL] = invCreep(model, yd, 'range', range);
for split = [0 1 537 N]
    label = sprintf('%s, split after %d', family, split);
    [first, second] = deal(1:split, split + 1:N);
    [y1, s1] = simCreep(model, u(first));
    s1Bits = s1;
    [y2, s2] = simCreep(model, u(second), 'state', s1);
    assertSameBits([y1 y2], y, [label ': simCreep output']);
    assertSameBits(s2, s, [label ': simCreep state']);
    assertSameBits(creepState(model, u(second), 'state', creepState(model, u(first))), s, ...
        [label ': creepState']);

    [U1, S1] = invCreep(model, yd(first));
    [U2, S2] = invCreep(model, yd(second), 'state', S1);
    assertSameBits([U1 U2], U, [label ': invCreep inputs']);
    assertSameBits(S2, S, [label ': invCreep state']);
    [U1, S1] = invCreep(model, yd(first), 'range', range);
    S1Bits = S1;
    [U2, S2] = invCreep(model, yd(second), 'state', S1, 'range', range);
    assertSameBits([U1 U2], UL, [label ': invCreep inputs within the range']);
    assertSameBits(S2, SL, [label ': invCreep state within the range']);
    assertSameBits(s1, s1Bits, [label ': simCreep changed its state option']);
    assertSameBits(S1, S1Bits, [label ': invCreep changed its state option']);
end
end

function checkRoundTrip(model, u)
% The compensated input, simulated, gives the desired output back: to
% rounding, except where the one-pass inverse's first guess misclassifies
% an operator, at most once per operator and monotone stretch. Also with
% an output map, whose output is the map's inverse (in plain code here)
% of the model's without it.
family = modelFamily(model);
model.offset = 3;
g = simCreep(model, u);
mapped = model;
mapped.mapKnots = min(g) + [0.25 0.5 0.75] * (max(g) - min(g));
mapped.mapSlopes = [0.6 1.3 1 0.4];
mapped.offset = model.offset - mapped.mapKnots(1);
assert(max(abs(simCreep(mapped, u) - mapInverse(mapped, g - mapped.mapKnots(1)))) <= 1e-12 * max(abs(g)), ...
    '%s: simCreep with an output map', family);
for m = {model, mapped}
    for step = [model.dt 5e-4]
        yd = simCreep(m{1}, u, 'dt', step);
        s = creepState(m{1}, u(1:200), 'dt', step);
        yd = yd(201:end);
        U = invCreep(m{1}, yd, 'dt', step, 'state', s);
        y = simCreep(m{1}, U, 'dt', step, 'state', s);
        label = sprintf('%s round trip, dt = %g, output map %d', family, step, isfield(m{1}, 'mapKnots'));
        missed = abs(y - yd);
        stretches = 1 + nnz(diff(sign(nonzeros(diff(u(201:end))))));
        assert(max(missed) <= 1e-3 * max(abs(yd - model.offset)), '%s: misses by %g', label, max(missed));
        assert(nnz(missed > 1e-12 * max(abs(yd))) <= model.nPlay * stretches, ...
            '%s: %d samples miss', label, nnz(missed > 1e-12 * max(abs(yd))));
        assert(max(abs(U - u(201:end))) <= 1e-3 * max(abs(u)), '%s: the input is not recovered', label);
    end
end
end

function y = mapInverse(model, g)
% The y whose map value G(y) is g: G is 0 at the first knot, linear
% between the knots with the segments' slopes.
[k, s] = deal(model.mapKnots, model.mapSlopes);
gk = [0, cumsum(s(2:end - 1) .* diff(k))];
y = interp1(gk, k, g, 'linear');
y(g < 0) = k(1) + g(g < 0) / s(1);
y(g > gk(end)) = k(end) + (g(g > gk(end)) - gk(end)) / s(end);
end

function checkErrors(model, u)
% Every argument error of simCreep, invCreep and creepState, and the
% model's errors of saveCreepModel.
family = modelFamily(model);
if strcmp(family, 'log')
    cases = {
        rmfield(model, 'c'), 'MyToolbox:arg:value', {'Argument 1 (model) lacks the field c of a log model'}
        setfield(model, 'family', 'pow'), 'MyToolbox:arg:value', {'lacks the field b of a pow model'} %#ok<*SFLD>
        setfield(model, 'a', [0 -0.5]), 'MyToolbox:arg:value', {'Argument 1 (model).a must be nonnegative'}
        setfield(model, 'r', [-0.5 1 2]), 'MyToolbox:arg:value', {'Argument 1 (model).r must be nonnegative'}
        setfield(model, 'nDec', 1.5), 'MyToolbox:arg:value', {'(model).nDec must be a nonnegative integer', '1.5'}
        setfield(model, 'tau', 0), 'MyToolbox:arg:value', {'(model).tau must be a positive scalar'}
        setfield(model, 'nCreep', 3), 'MyToolbox:arg:value', {'(model).nCreep must be numel(a) = 2'}
        setfield(model, 'c', 0.01), 'MyToolbox:arg:length', {'(model).c must hold nCreep = 2 elements', 'it holds 1'}
        setfield(model, 'M', 8), 'MyToolbox:arg:value', {'(model).M must be nPlay + nDec*nCreep = 9', 'got 8'}
        setfield(model, 'dt', 2e-3), 'MyToolbox:arg:value', {'(model).dt (the step without option ''dt'') must be below 2*tau = 0.002'}
        };
    stateText = 'M = nPlay + nDec*nCreep = 9 elements';
    M = model.M;
else
    cases = {
        rmfield(model, 'p'), 'MyToolbox:arg:value', {'Argument 1 (model) must have the field family', 'b and p', 'fields dt, r, nPlay, w, b.'}
        setfield(model, 'r', [0 1 2]), 'MyToolbox:arg:value', {'Argument 1 (model).r must be positive'}
        setfield(model, 'p', 1), 'MyToolbox:arg:value', {'(model).p must be a scalar other than 1'}
        setfield(model, 'b', [1 2]), 'MyToolbox:arg:value', {'(model).b must be a scalar'}
        };
    stateText = 'nPlay = 3 elements';
    M = model.nPlay;
end
shared = {
    5, 'MyToolbox:arg:type', {'Argument 1 (model) must be a model struct', 'it is 5'}
    [model model], 'MyToolbox:arg:type', {'it is a 1-by-2 struct array'}
    setfield(model, 'family', 'lin'), 'MyToolbox:arg:value', {'Argument 1 (model).family must be ''log'' or ''pow''; got ''lin'''}
    setfield(model, 'family', 2), 'MyToolbox:arg:value', {'(model).family must be', 'got 2'}
    setfield(model, 'r', single(model.r)), 'MyToolbox:arg:type', {'Argument 1 (model).r must be a real, full double array'}
    setfield(model, 'w', [0.1 NaN 0.03 0.02]), 'MyToolbox:arg:value', {'Argument 1 (model).w must be finite'}
    setfield(model, 'w', [0.1 0.05 0.03]), 'MyToolbox:arg:length', {'(model).w must hold nPlay + 1 = 4 elements', 'it holds 3'}
    setfield(model, 'nPlay', 2), 'MyToolbox:arg:value', {'(model).nPlay must be numel(r) = 3'}
    setfield(model, 'dt', -1), 'MyToolbox:arg:value', {'(model).dt must be a positive scalar'}
    setfield(model, 'offset', [1 2]), 'MyToolbox:arg:value', {'(model).offset must be a scalar'}
    setfield(model, 'offset', Inf), 'MyToolbox:arg:value', {'(model).offset must be finite', 'Inf'}
    setfield(setfield(model, 'mapKnots', [1 0.5]), 'mapSlopes', [1 1 1]), 'MyToolbox:arg:value', {'(model).mapKnots must be empty (no output map) or increasing'}
    setfield(setfield(model, 'mapKnots', [0.5 1]), 'mapSlopes', [1 1]), 'MyToolbox:arg:length', {'(model).mapSlopes must hold numel(mapKnots) + 1 = 3 elements'}
    setfield(setfield(model, 'mapKnots', [0.5 1]), 'mapSlopes', [1 -1 1]), 'MyToolbox:arg:value', {'(model).mapSlopes must be nonnegative'}
    setfield(model, 'mapSlopes', 1), 'MyToolbox:arg:length', {'(model).mapSlopes must hold no elements without mapKnots'}
    };
cases = [shared; cases];
calls = {};
for k = 1:size(cases, 1)
    [bad, id, fragments] = cases{k, :};
    calls = [calls; {'simCreep', {bad, u}, id, fragments; 'invCreep', {bad, u}, id, fragments; ...
        'creepState', {bad, u}, id, fragments}]; %#ok<AGROW>
    if ~strcmp(id, 'MyToolbox:arg:value') || isempty(strfind(fragments{1}, 'must be below'))
        calls = [calls; {'saveCreepModel', {bad, tempname()}, id, fragments}]; %#ok<AGROW>
    end
end
for name = {'simCreep', 'invCreep', 'creepState'}
    label = 'Argument 2 (u)';
    if strcmp(name{1}, 'invCreep')
        label = 'Argument 2 (yd)';
    elseif strcmp(name{1}, 'creepState')
        label = 'Argument 2 (uHistory)';
    end
    calls = [calls; {
        name{1}, {model}, 'MyToolbox:sim:nrhs', {'At least 2 inputs required; got 1.'}
        name{1}, {model, [u; u]}, 'MyToolbox:arg:shape', {[label ' must be a vector of samples'], '2-by-'}
        name{1}, {model, int32(u)}, 'MyToolbox:arg:type', {[label ' must be a real, full double array']}
        name{1}, {model, u, 'dt'}, 'MyToolbox:arg:option', {'name-value pairs after argument 2; got 1'}
        name{1}, {model, u, 'step', 1e-4}, 'MyToolbox:arg:option', {'Argument 3 must be an option name', 'got ''step'''}
        name{1}, {model, u, 'dt', 1e-4, 5, 1}, 'MyToolbox:arg:option', {'Argument 5 must be an option name', 'got 5'}
        name{1}, {model, u, 'dt', 0}, 'MyToolbox:arg:value', {'Option ''dt'' must be a positive finite scalar'}
        name{1}, {model, u, 'dt', [1 2] * 1e-4}, 'MyToolbox:arg:value', {'Option ''dt'''}
        name{1}, {model, u, 'dt', single(1e-4)}, 'MyToolbox:arg:type', {'Option ''dt'' must be a real, full double array'}
        name{1}, {model, u, 'state', zeros(M - 1, 1)}, 'MyToolbox:arg:length', {['Option ''state'' must hold ' stateText], sprintf('it holds %d', M - 1)}
        name{1}, {model, u, 'state', 'a'}, 'MyToolbox:arg:type', {'Option ''state'''}
        }]; %#ok<AGROW>
end
calls = [calls; {
    'simCreep', {model, u, 'range', [0 1]}, 'MyToolbox:arg:option', {'one of dt, state; got ''range'''}
    'creepState', {model, u, 'range', [0 1]}, 'MyToolbox:arg:option', {'one of dt, state; got ''range'''}
    'invCreep', {model, u, 'range', [1 0]}, 'MyToolbox:arg:value', {'Option ''range'' must be [uMin uMax]', 'got [1 0]'}
    'invCreep', {model, u, 'range', [0 NaN]}, 'MyToolbox:arg:value', {'Option ''range''', 'neither NaN'}
    'invCreep', {model, u, 'range', 1}, 'MyToolbox:arg:value', {'Option ''range'''}
    }];
if strcmp(family, 'log')
    calls = [calls; {'simCreep', {model, u, 'dt', 2e-3}, 'MyToolbox:arg:value', ...
        {'Option ''dt'' must be below 2*tau = 0.002', 'dt/tau reaches 2', 'got 0.002'}}];
end
for k = 1:size(calls, 1)
    [name, args, id, fragments] = calls{k, :};
    expectError(sprintf('%s, %s case %d', family, name, k), @() feval(name, args{:}), id, fragments);
end
% The file is not created for a model that is refused.
file = [tempname() '.json'];
expectError('saveCreepModel of a refused model', @() saveCreepModel(setfield(model, 'dt', NaN), file), ...
    'MyToolbox:arg:value', {'(model).dt must be finite'});
assert(~exist(file, 'file'), 'saveCreepModel created the file of a refused model');
end

function checkModelFiles()
% Saved and loaded, both families give the same bits in the fields and
% orientation of the fits, with family and offset set; numbers that
% jsondecode alone would round, -0 and subnormals included.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
file = fullfile(folder, 'model.json');
awkward = [0.1, 1/3, 1e-300, 5e-324, -0, 2.2250738585072009e-308, realmax, 123456.789];
spread = 10 .^ (8 * seededNoise(60, 7)) .* (1 + seededNoise(60, 11));
lg = fixture('log');
lg.w = [1/3, 0.1, 5e-324, -0];
lg.c = [1e-300, -0.1];
lg.a = [-0, 5e-324];
lg.tau = 1/3;
lg.dt = 0.1;
lg.offset = -0;
pw = fixture('pow');
pw.r = abs([awkward(awkward ~= 0), spread]);
pw.nPlay = numel(pw.r);
pw.w = [awkward, spread];
pw.b = -0;
pw.p = 1/3;
pw.offset = 1e-300;
one = fixture('pow');
[one.r, one.nPlay, one.w] = deal(2, 1, [0.5; 0.25]);
bare = fixture('log');
models = {lg, 'log'; pw, 'pow'; one, 'pow'; bare, 'log'};
for k = 1:size(models, 1)
    [model, family] = models{k, :};
    label = sprintf('model file %d (%s)', k, family);
    saveCreepModel(model, file);
    loaded = loadCreepModel(file);
    fields = fieldnames(fixture(family))';
    assert(isequal(fieldnames(loaded)', [fields, {'family', 'offset', 'mapKnots', 'mapSlopes'}]), '%s: fields %s', label, ...
        strjoin(fieldnames(loaded)', ', '));
    assert(strcmp(loaded.family, family), '%s: family %s', label, loaded.family);
    for f = fields
        expected = model.(f{1});
        if any(strcmp(f{1}, {'r', 'a', 'w', 'c'}))
            expected = reshape(expected, 1, []);
        end
        assertSameBits(loaded.(f{1}), expected, [label ', field ' f{1}]);
    end
    offset = 0;
    if isfield(model, 'offset')
        offset = model.offset;
    end
    assertSameBits(loaded.offset, offset, [label ', offset']);
    % Exactly the format's keys; arrays as JSON arrays, even of one element.
    text = fileread(file);
    keys = fieldnames(jsondecode(text))';
    fileKeys = {'format', 'version', 'family', 'dt', 'r', 'w', 'offset', 'mapKnots', 'mapSlopes'};
    if strcmp(family, 'log')
        fileKeys = [fileKeys, {'a', 'nDec', 'tau', 'c'}];
    else
        fileKeys = [fileKeys, {'b', 'p'}];
    end
    assert(isequal(sort(keys), sort(fileKeys)), '%s: keys %s', label, strjoin(keys, ', '));
    % -0 as -0.0: a reader that takes -0 for the integer 0 would lose its sign.
    assert(k ~= 1 || ~isempty(strfind(text, '"offset": -0.0')), '%s: offset -0 written as %s', ...
        label, regexp(text, '"offset": [^\n]*', 'match', 'once'));
    assert(~isempty(regexp(text, '"r": \[[^\]]*\]', 'once')) && ...
        ~isempty(regexp(text, '"w": \[[^\]]*\]', 'once')), '%s: r or w is not an array', label);
    % The loaded model runs as the saved one.
    if strcmp(family, 'log') && k == 4
        u = triangleWithHolds(1e-4, [0 2 1], 300, 0.005);
        assertSameBits(simCreep(loaded, u), simCreep(model, u), [label ': simCreep']);
    end
end
% A file written by another program: other key order, layout and number
% forms.
fid = fopen(file, 'w');
fprintf(fid, ['{"offset":-2.5E-1,"family":"log","version":1,"format":"creep-model",\n' ...
    '"r":[5e-1,1.0,2],"a":[],"c":[],"w":[1E+0,  0.25, 0.125,0.0625],\n\t"nDec":0,"tau":0.001,"dt":1e-4}']);
fclose(fid);
loaded = loadCreepModel(file);
expected = struct('dt', 1e-4, 'r', [0.5 1 2], 'a', zeros(1, 0), 'nDec', 0, 'tau', 1e-3, 'nPlay', 3, ...
    'nCreep', 0, 'M', 3, 'w', [1 0.25 0.125 0.0625], 'c', zeros(1, 0), 'family', 'log', 'offset', -0.25, ...
    'mapKnots', zeros(1, 0), 'mapSlopes', zeros(1, 0));
assert(isequal(fieldnames(loaded), fieldnames(expected)), 'hand-written file: fields');
for f = fieldnames(expected)'
    assert(isequal(loaded.(f{1}), expected.(f{1})) && isequal(size(loaded.(f{1})), ...
        size(expected.(f{1}))), 'hand-written file: field %s differs', f{1});
end
fid = fopen(file, 'w');
fprintf(fid, '{"format": "creep-model", "version": 1, "family": "pow", "dt": 0.001, "r": [1], "w": [2, 0.5], "b": 3, "p": 2.5, "offset": 0}');
fclose(fid);
loaded = loadCreepModel(file);
assertSameBits([loaded.r loaded.nPlay loaded.w loaded.b loaded.p], [1 1 2 0.5 3 2.5], ...
    'hand-written power-creep file');
end

function checkFileErrors()
% Files that are not a model of this format, and the files' argument
% errors: each raises its identifier with a message naming what is wrong.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
file = fullfile(folder, 'bad.json');
valid = {'"format": "creep-model"', '"version": 1', '"family": "log"', '"dt": 1e-4', ...
    '"r": [0.5, 1]', '"a": [0]', '"nDec": 2', '"tau": 1e-3', '"w": [1, 0.1, 0.2]', '"c": [0.01]', ...
    '"offset": 0'};
object = @(pairs) ['{' strjoin(pairs, ', ') '}'];
replace = @(key, pair) [valid(cellfun(@isempty, strfind(valid, ['"' key '"']))), pair];
without = @(key) replace(key, {});
cases = {
    % file text, fragments of the message
    '{"format": "creep-model", "version": ', {'is not valid JSON'}
    '[1, 2]', {'must hold one JSON object', 'it holds [1;2]'}
    '', {'is not valid JSON'}
    object(without('format')), {'is not a creep model', 'has no key "format"'}
    object(replace('format', {'"format": "creep-map"'})), {'"format" must be "creep-model"', 'has "creep-map"'}
    object(replace('version', {'"version": 2'})), {'must have "version": 1', 'it has 2'}
    object(replace('version', {'"version": "1"'})), {'must have "version": 1', 'it has "1"'}
    object(without('version')), {'has no key "version"'}
    object(replace('family', {'"family": "lin"'})), {'"family": "log" or "pow"', 'it has "lin"'}
    object(without('family')), {'has no key "family"'}
    object(without('tau')), {'lacks the key "tau" of a log model', 'keys format, version, family, dt'}
    object(without('offset')), {'lacks the key "offset"'}
    object([valid, {'"b": 1'}]), {'has the key "b", which a log model does not have'}
    object(replace('family', {'"family": "pow"'})), {'lacks the key "b" of a pow model'}
    object(replace('r', {'"r": "0.5"'})), {'key "r" must be an array of numbers', 'it is "0.5"'}
    object(replace('r', {'"r": [0.5, "1"]'})), {'key "r" must be an array of numbers', 'mixed'}
    object(replace('r', {'"r": [[0.5, 1], [2, 3]]'})), {'key "r" must be an array of numbers'}
    object(replace('dt', {'"dt": true'})), {'key "dt" must be a number', 'true or false'}
    object(replace('dt', {'"dt": {"value": 1}'})), {'key "dt" must be a number', 'an object'}
    object(replace('dt', {'"dt": null'})), {'key "dt" must be a number'}
    object(replace('dt', {'"dt": [1e-4]'})), {'key "dt" must be a number'}
    object(replace('dt', {'"dt": NaN'})), {'key "dt" must be a number', 'NaN'}
    object(replace('dt', {'"dt": 0'})), {'key "dt" must be a positive scalar'}
    object(replace('r', {'"r": 0.5'})), {'key "r" must be an array of numbers (also of one element)', 'the number 0.5'}
    object(replace('c', {'"c": [NaN]'})), {'key "c" must be an array of numbers'}
    object([valid, {'"dt": 1e-3'}]), {'has the key "dt" more than once'}
    object(replace('nDec', {'"nDec": 1.5'})), {'key "nDec" must be a nonnegative integer', '1.5'}
    object(replace('w', {'"w": [1, 0.1]'})), {'key "w" must hold nPlay + 1 = 3 elements', 'it holds 2'}
    object(replace('c', {'"c": [0.01, 0.02]'})), {'key "c" must hold nCreep = 1 element ('}
    object(replace('r', {'"r": [-0.5, 1]'})), {'key "r" must be nonnegative'}
    object(replace('tau', {'"tau": -1e-3'})), {'key "tau" must be a positive scalar'}
    };
for k = 1:size(cases, 1)
    [text, fragments] = cases{k, :};
    fid = fopen(file, 'w');
    fwrite(fid, text, 'char');
    fclose(fid);
    expectError(sprintf('model file case %d', k), @() loadCreepModel(file), 'MyToolbox:model:format', ...
        [{['The model file ''' file '''']}, fragments]);
end
fid = fopen(file, 'w');
fwrite(fid, object(valid), 'char');
fclose(fid);
loadCreepModel(file);  % the base of the cases is valid
missing = fullfile(folder, 'missing.json');
calls = {
    @() loadCreepModel(missing), 'MyToolbox:model:file', {'Argument 1 (file): cannot read', missing}
    @() loadCreepModel(), 'MyToolbox:sim:nrhs', {'1 input required; got 0.'}
    @() loadCreepModel(5), 'MyToolbox:arg:type', {'Argument 1 (file) must be a file name', 'it is 5'}
    @() loadCreepModel(''), 'MyToolbox:arg:type', {'Argument 1 (file) must be a file name'}
    @() saveCreepModel(fixture('pow')), 'MyToolbox:sim:nrhs', {'2 inputs required; got 1.'}
    @() saveCreepModel(fixture('pow'), {'a.json'}), 'MyToolbox:arg:type', {'Argument 2 (file) must be a file name', 'it is a cell'}
    @() saveCreepModel(fixture('pow'), fullfile(missing, 'm.json')), 'MyToolbox:model:file', {'Argument 2 (file): cannot write', missing}
    };
for k = 1:size(calls, 1)
    [call, id, fragments] = calls{k, :};
    expectError(sprintf('model file call %d', k), call, id, fragments);
end
end

function family = modelFamily(model)
if isfield(model, 'tau')
    family = 'log';
else
    family = 'pow';
end
end

function expectError(label, call, id, fragments)
try
    call();
catch err
    assert(strcmp(err.identifier, id), '%s: identifier %s, expected %s, message "%s"', label, ...
        err.identifier, id, err.message);
    for f = 1:numel(fragments)
        assert(~isempty(strfind(err.message, fragments{f})), ...
            '%s: the message "%s" does not say "%s"', label, err.message, fragments{f});
    end
    return
end
error('testCreepModel:noError', '%s: no error raised', label);
end
