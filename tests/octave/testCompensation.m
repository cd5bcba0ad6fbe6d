function testCompensation(modules)
%TESTCOMPENSATION  The compensators' state through the host. With two
%   results the new state comes back and the state argument stays as it
%   was, also where it is a constant of the program or a range; with one
%   result it is updated in the caller's array, and copies made by
%   assignment share the update while a computed copy does not. Either way
%   a compensation split over several calls gives the bits of one call, and
%   N = 0 changes nothing.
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

    start = zeros(1, model.M);
    [Utwo, S] = model.compensate(N, start, y);
    assertSameBits(start, zeros(1, model.M), [name ', state argument of a two-result call']);
    assertSameBits(Utwo, U, [name ', inputs of a two-result call']);
    assertSameBits(S, state', [name ', state returned in the shape of the argument']);
    for split = [0 17 N]
        [U1, S1] = model.compensate(split, zeros(model.M, 1), y(1:split));
        [U2, S2] = model.compensate(N - split, S1, y(split + 1:end));
        label = sprintf('%s two results, split after %d samples', name, split);
        assertSameBits([U1 U2], U, label);
        assertSameBits(S2, state, [label ', final state']);
    end
    checked = checked + 1;
end
checked = checked + unsharedStates(modules);
if checked == 0
    fprintf('testCompensation: no compensator among %s\n', strjoin(modules, ', '));
end
end

function checked = unsharedStates(modules)
% A constant of the program and a range passed as the state: with two
% results neither changes and the new state comes back. (With one result
% Octave writes into the constant, so that the next pass of the loop
% starts from the old state, and the update of a range is lost.)
checked = 0;
if any(strcmp('invPowCreep', modules))
    f = toolboxFunction('invPowCreep');
    for pass = 1:2
        z = [0 0 0];
        [u, S] = f(1, 0.1, [1 1 1], [1 1 1 1], 0, 2, 3, z, 5);
        assertSameBits(z, [0 0 0], sprintf('invPowCreep constant state, pass %d', pass));
        assertSameBits([u S], [2 1 1 1], sprintf('invPowCreep result and new state, pass %d', pass));
    end
    s = 0:1;
    [u, S] = f(1, 0.1, [1 1], [1 1 1], 0, 2, 2, s, 3); %#ok<ASGLU>
    assertSameBits(s, [0 1], 'invPowCreep range state');
    assertSameBits(S, [5 / 3 - 1, 1], 'invPowCreep state returned for a range');
    checked = checked + 1;
end
if any(strcmp('invLogCreep', modules))
    f = toolboxFunction('invLogCreep');
    for pass = 1:2
        s = [0; 0];
        [u, S] = f(1, 1e-3, [1 1], [], [1 1 1], [], 0, 1, 2, 0, s, 3);
        assertSameBits(s, [0; 0], sprintf('invLogCreep constant state, pass %d', pass));
        assertSameBits([u; S], [5 / 3; 5 / 3 - 1; 5 / 3 - 1], sprintf('invLogCreep result and new state, pass %d', pass));
    end
    checked = checked + 1;
end
end
