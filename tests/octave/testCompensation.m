function testCompensation(modules)
%TESTCOMPENSATION  The compensators' state through the host: it is updated
%   in the caller's array, a compensation split over several calls gives
%   the bits of one call, N = 0 changes nothing, and copies made by
%   assignment share the update while a computed copy does not.
%   testCompensation(MODULES) checks the listed modules (default: those
%   compiled on the path).
if nargin < 1
    modules = builtModules();
end
models = creepModels();
compensators = {'invLogCreep', models.log; 'invPowCreep', models.pow};
N = 300;
t = (0:N - 1) * 1e-3;
y = 1.5 + 1.2 * sin(2 * pi * 7 * t) + 0.4 * sign(sin(2 * pi * 3 * t));
checked = 0;
for m = 1:size(compensators, 1)
    [name, model] = compensators{m, :};
    if ~any(strcmp(name, modules))
        continue
    end
    state = zeros(model.M, 1);
    U = model.compensate(N, state, y);
    assert(isequal(size(U), [1 N]), '%s: result size %s', name, mat2str(size(U)));
    assert(any(state ~= 0), '%s: the state array was not updated', name);

    for split = [0 1 17 N - 1 N]
        parts = zeros(model.M, 1);
        U1 = model.compensate(split, parts, y(1:split));
        U2 = model.compensate(N - split, parts, y(split + 1:end));
        label = sprintf('%s split after %d samples', name, split);
        assertSameBits([U1 U2], U, label);
        assertSameBits(parts, state, [label ', final state']);
    end

    before = 1 * state;
    U0 = model.compensate(0, state, zeros(1, 0));
    assert(isequal(size(U0), [1 0]), '%s: N = 0 gives size %s', name, mat2str(size(U0)));
    assertSameBits(state, before, [name ', state after N = 0']);

    s = zeros(model.M, 1);
    shared = s;
    snapshot = 1 * s;
    Ushared = model.compensate(N, s, y); %#ok<NASGU>
    assertSameBits(shared, s, [name ', assigned copy']);
    assertSameBits(snapshot, zeros(model.M, 1), [name ', computed copy']);
    checked = checked + 1;
end
if checked == 0
    fprintf('testCompensation: no compensator among %s\n', strjoin(modules, ', '));
end
end
