function testErrors(modules)
%TESTERRORS  Every error of the modules through the host: identifier, exact
%   message, and no argument changed; and the scalar argument kinds that are
%   not errors. testErrors(MODULES) checks the listed
%   modules (default: those compiled on the path).
%   Octave puts the function name and ': ' before a MEX error's message;
%   MATLAB reports the message as raised.
if nargin < 1
    modules = builtModules();
end
if exist('OCTAVE_VERSION', 'builtin')
    prefix = @(name) [name ': '];
else
    prefix = @(name) '';
end

cases = [callCountCases(); argumentCases()];
checked = 0;
for k = 1:size(cases, 1)
    [name, nout, args, id, message] = cases{k, :};
    if ~any(strcmp(name, modules))
        continue
    end
    label = sprintf('%s case %d (%s)', name, k, message);
    before = realDoubleBits(args);
    f = toolboxFunction(name);
    results = cell(1, nout);
    try
        [results{1:nout}] = f(args{:});
        error('testErrors:noError', '%s: no error raised', label);
    catch err
        assert(strcmp(err.identifier, id), '%s: identifier %s, expected %s', ...
            label, err.identifier, id);
        expected = [prefix(func2str(f)) message];
        assert(strcmp(err.message, expected), '%s: message\n  "%s"\nexpected\n  "%s"', ...
            label, err.message, expected);
    end
    assert(isequal(realDoubleBits(args), before), '%s: an argument changed', label);
    checked = checked + 1;
end
assert(checked > 0, 'no error case applies to %s', strjoin(modules, ', '));
checkAcceptedScalarKinds(modules);
end

function checkAcceptedScalarKinds(modules)
% Not errors: a scalar or count argument of any real numeric class, logical
% or char reads as its first element, as the double value would.
if ~any(strcmp('simPowCreep', modules))
    return
end
powSim = {2, 0.1, 1, 0.5, 2, 1, 0, [1 5]};
variants = {
    6, true
    6, int32(1)
    1, uint8(2)
    1, char(2)
    4, single(0.5)
    5, [2 7 8]
    };
f = toolboxFunction('simPowCreep');
expected = f(powSim{:});
for k = 1:size(variants, 1)
    [position, value] = variants{k, :};
    args = powSim;
    args{position} = value;
    assertSameBits(f(args{:}), expected, ...
        sprintf('simPowCreep with argument %d of class %s', position, class(value)));
end
end

function cases = callCountCases()
% Each hysteresis module with arguments that would work, and the fewest
% and most results it gives (the compensators: the inputs and the new
% state; those within input limits always both).
modules = {
    'simLogCreep', {2, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], 3}, 1, 1
    'invLogCreep', {1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, zeros(1, 1), 3}, 1, 2
    'invLogCreepLimited', {1, 1e-3, 1, [], [1 1], [], 0, 1, 1, 0, zeros(1, 1), 3, 0, 5}, 2, 2
    'simPowCreep', {2, 0.1, 1, 0.5, 2, 1, 0, [1 5]}, 1, 1
    'invPowCreep', {1, 0.1, 1, [1 1], 0, 2, 1, zeros(1, 1), 3}, 1, 2
    'invPowCreepLimited', {1, 0.1, 1, [1 1], 0, 2, 1, zeros(1, 1), 3, 0, 5}, 2, 2
    };
id = 'MyToolbox:sim:nrhs';
cases = cell(0, 5);
for m = 1:size(modules, 1)
    [name, args, fewest, most] = modules{m, :};
    inputs = sprintf('Error! %d Input required.', numel(args));
    if fewest == 1
        outputs = 'Error! 1 Output required.';
    else
        outputs = sprintf('Error! %d Outputs required.', fewest);
    end
    cases = [cases; {
        name, fewest, args(1:end - 1), id, inputs
        name, fewest, [args, {0}], id, inputs
        name, fewest, {}, id, inputs
        name, fewest - 1, args, id, outputs
        name, most + 1, args, id, outputs
        % Both counts wrong: the input count is reported.
        name, fewest - 1, args(1:end - 1), id, inputs
        name, most + 1, [args, {0}], id, inputs
        }]; %#ok<AGROW>
end
end

function cases = argumentCases()
% Arguments a module cannot use, one fault per case.
logSim = {3, 0.5, 1, 0.1, 1, 2, 1, 1, [0; 0], [3 3]};
logInv = {2, 1e-3, [1 2], [0 0.1], [1 0.5 0.5], [0.1 0.1], 2, 1, 2, 2, zeros(6, 1), [1 2]};
powSim = {3, 0.1, [1 2], 0.5, 2, 2, [0 0], [1 5]};
powInv = {2, 0.1, [1 2], [1 0.5 0.5], 0.5, 2, 2, zeros(2, 1), [1 2]};
% A 3-by-2 grid: breakpoints 0 1 2 and 10 20.
grid = {[0 1 2; 10 20 0], [2; 1], (1:6)', [0; 10], [2; 20], [1; 20]};
% Counts are unsigned 64-bit on Linux and signed 32-bit on Windows.
if ispc
    tooLarge = 'must be a finite count from 0 to 2147483647';
else
    tooLarge = 'must be a finite count from 0 to 18446744073709551615';
end
notScalar = 'must be a real, non-empty numeric or logical value; ';
tooManyRows = 'has more than 281474976710655 rows or columns, the most a MATLAB or Octave array can have.';
cases = {
    'simLogCreep', 1, with(logSim, 1, Inf), 'MyToolbox:arg:count', ['Argument 1 (N) ' tooLarge '; got inf.']
    'simLogCreep', 1, with(logSim, 5, -1), 'MyToolbox:arg:count', ['Argument 5 (nDec) ' tooLarge '; got -1.']
    'simLogCreep', 1, with(logSim, 7, NaN), 'MyToolbox:arg:count', ['Argument 7 (nPlay) ' tooLarge '; got nan.']
    'simLogCreep', 1, with(logSim, 8, 2^64), 'MyToolbox:arg:count', ['Argument 8 (nCreep) ' tooLarge '; got 1.8446744073709552e+19.']
    'simLogCreep', 1, with(logSim, 9, single([0; 0])), 'MyToolbox:arg:type', 'Argument 9 (x0) must be a real, full double array; it is not of class double.'
    'simLogCreep', 1, with(logSim, 3, int32(1)), 'MyToolbox:arg:type', 'Argument 3 (r) must be a real, full double array; it is not of class double.'
    'simLogCreep', 1, with(logSim, 10, 'ab'), 'MyToolbox:arg:type', 'Argument 10 (u) must be a real, full double array; it is not of class double.'
    'simLogCreep', 1, with(logSim, 4, complex(0.1, 0)), 'MyToolbox:arg:type', 'Argument 4 (a) must be a real, full double array; it is complex.'
    'simLogCreep', 1, with(logSim, 9, sparse([0; 0])), 'MyToolbox:arg:type', 'Argument 9 (x0) must be a real, full double array; it is sparse.'
    'simLogCreep', 1, with(logSim, 9, 0), 'MyToolbox:arg:length', 'Argument 9 (x0) must hold at least 2 elements (nPlay + nDec*nCreep); it holds 1.'
    'simLogCreep', 1, with(logSim, 10, 3), 'MyToolbox:arg:length', 'Argument 10 (u) must hold at least 2 elements (N - 1); it holds 1.'
    'simLogCreep', 1, with(logSim, 3, []), 'MyToolbox:arg:length', 'Argument 3 (r) must hold at least 1 elements (nPlay); it holds 0.'
    'simLogCreep', 1, with(logSim, 4, zeros(1, 0)), 'MyToolbox:arg:length', 'Argument 4 (a) must hold at least 1 elements (nCreep); it holds 0.'
    'invLogCreep', 1, with(logInv, 1, -1), 'MyToolbox:arg:count', ['Argument 1 (N) ' tooLarge '; got -1.']
    'invLogCreep', 1, with(logInv, 7, Inf), 'MyToolbox:arg:count', ['Argument 7 (nDec) ' tooLarge '; got inf.']
    'invLogCreep', 1, with(logInv, 12, complex([1 2], 0)), 'MyToolbox:arg:type', 'Argument 12 (y) must be a real, full double array; it is complex.'
    'invLogCreep', 1, with(logInv, 11, single(zeros(6, 1))), 'MyToolbox:arg:type', 'Argument 11 (state) must be a real, full double array; it is not of class double.'
    'invLogCreep', 1, with(logInv, 5, [1 0.5]), 'MyToolbox:arg:length', 'Argument 5 (w) must hold at least 3 elements (nPlay + 1); it holds 2.'
    'invLogCreep', 1, with(logInv, 6, 0.1), 'MyToolbox:arg:length', 'Argument 6 (c) must hold at least 2 elements (nCreep); it holds 1.'
    'invLogCreep', 1, with(logInv, 11, zeros(5, 1)), 'MyToolbox:arg:length', 'Argument 11 (state) must hold at least 6 elements (nPlay + nDec*nCreep); it holds 5.'
    'invLogCreep', 1, with(logInv, 12, 1), 'MyToolbox:arg:length', 'Argument 12 (y) must hold at least 2 elements (N); it holds 1.'
    'simPowCreep', 1, with(powSim, 6, -Inf), 'MyToolbox:arg:count', ['Argument 6 (nPlay) ' tooLarge '; got -inf.']
    'simPowCreep', 1, with(powSim, 7, sparse([0 0])), 'MyToolbox:arg:type', 'Argument 7 (x0) must be a real, full double array; it is sparse.'
    'simPowCreep', 1, with(powSim, 3, 1), 'MyToolbox:arg:length', 'Argument 3 (r) must hold at least 2 elements (nPlay); it holds 1.'
    'simPowCreep', 1, with(powSim, 7, 0), 'MyToolbox:arg:length', 'Argument 7 (x0) must hold at least 2 elements (nPlay); it holds 1.'
    'simPowCreep', 1, with(powSim, 8, 1), 'MyToolbox:arg:length', 'Argument 8 (u) must hold at least 2 elements (N - 1); it holds 1.'
    'invPowCreep', 1, with(powInv, 1, NaN), 'MyToolbox:arg:count', ['Argument 1 (N) ' tooLarge '; got nan.']
    'invPowCreep', 1, with(powInv, 9, int32([1 2])), 'MyToolbox:arg:type', 'Argument 9 (y) must be a real, full double array; it is not of class double.'
    'invPowCreep', 1, with(powInv, 8, complex(zeros(2, 1))), 'MyToolbox:arg:type', 'Argument 8 (z) must be a real, full double array; it is complex.'
    'invPowCreep', 1, with(powInv, 4, [1 0.5]), 'MyToolbox:arg:length', 'Argument 4 (w) must hold at least 3 elements (nPlay + 1); it holds 2.'
    'invPowCreep', 1, with(powInv, 8, 0), 'MyToolbox:arg:length', 'Argument 8 (z) must hold at least 2 elements (nPlay); it holds 1.'
    'invPowCreep', 1, with(powInv, 9, 1), 'MyToolbox:arg:length', 'Argument 9 (y) must hold at least 2 elements (N); it holds 1.'
    'simPowCreep', 1, {2, [], 1, 1, 2, 1, 0, 1}, 'MyToolbox:arg:type', ['Argument 2 (dt) ' notScalar 'it is empty.']
    'simPowCreep', 1, with(powSim, 6, int32([])), 'MyToolbox:arg:type', ['Argument 6 (nPlay) ' notScalar 'it is empty.']
    'simPowCreep', 1, with(powSim, 4, sparse(0.5)), 'MyToolbox:arg:type', ['Argument 4 (b) ' notScalar 'it is sparse.']
    'simLogCreep', 1, with(logSim, 1, {}), 'MyToolbox:arg:type', ['Argument 1 (N) ' notScalar 'it is not numeric or logical.']
    'simLogCreep', 1, with(logSim, 2, complex([])), 'MyToolbox:arg:type', ['Argument 2 (dt) ' notScalar 'it is complex.']
    'invLogCreep', 1, with(logInv, 8, struct()), 'MyToolbox:arg:type', ['Argument 8 (tau) ' notScalar 'it is not numeric or logical.']
    'invLogCreep', 1, with(logInv, 10, ''), 'MyToolbox:arg:type', ['Argument 10 (nCreep) ' notScalar 'it is empty.']
    'invPowCreep', 1, with(powInv, 6, @sin), 'MyToolbox:arg:type', ['Argument 6 (p) ' notScalar 'it is not numeric or logical.']
    'invPowCreep', 1, with(powInv, 5, complex(0.5, 0)), 'MyToolbox:arg:type', ['Argument 5 (b) ' notScalar 'it is complex.']
    'invLogCreepLimited', 2, [logInv, {NaN, 1}], 'MyToolbox:arg:value', 'Argument 13 (uMin) must be a number; got nan.'
    'invLogCreepLimited', 2, [logInv, {0, NaN}], 'MyToolbox:arg:value', 'Argument 14 (uMax) must be a number; got nan.'
    'invLogCreepLimited', 2, [logInv, {2, 1}], 'MyToolbox:arg:value', 'Argument 13 (uMin) must not exceed argument 14 (uMax); got 2 and 1.'
    'invLogCreepLimited', 2, [with(logInv, 5, [1 0.5]), {0, 1}], 'MyToolbox:arg:length', 'Argument 5 (w) must hold at least 3 elements (nPlay + 1); it holds 2.'
    'invPowCreepLimited', 2, [powInv, {NaN, 1}], 'MyToolbox:arg:value', 'Argument 10 (uMin) must be a number; got nan.'
    'invPowCreepLimited', 2, [powInv, {3, -Inf}], 'MyToolbox:arg:value', 'Argument 10 (uMin) must not exceed argument 11 (uMax); got 3 and -inf.'
    'invPowCreepLimited', 2, [with(powInv, 8, 0), {0, 1}], 'MyToolbox:arg:length', 'Argument 8 (z) must hold at least 2 elements (nPlay); it holds 1.'
    'invPowCreepLimited', 2, [powInv, {[], 1}], 'MyToolbox:arg:type', ['Argument 10 (uMin) ' notScalar 'it is empty.']
    'simplexInterp', 1, grid(1:5), 'MyToolbox:sim:nrhs', 'At least 6 inputs required; got 5.'
    'simplexInterp', 1, with(grid, 3, complex((1:6)')), 'MyToolbox:arg:type', 'Argument 3 (V) must be a real, full double array; it is complex.'
    'simplexInterp', 1, with(grid, 2, [2.5; 1]), 'MyToolbox:arg:value', 'Argument 2 (N) element 1 must be an integer from 0 to 2147483647; got 2.5.'
    'simplexInterp', 1, with(grid, 1, [0 1 1; 10 20 0]), 'MyToolbox:arg:value', 'Argument 1 (B) row 1 must increase strictly over columns 1 to 3; column 3 holds 1 after 1.'
    'simplexInterp', 1, with(grid, 1, [0 1 Inf; 10 20 0]), 'MyToolbox:arg:value', 'Argument 1 (B) row 1 column 3 must be finite; it holds inf.'
    'simplexInterp', 1, with(grid, 3, ones(5, 1)), 'MyToolbox:arg:length', 'Argument 3 (V) must have at least 6 rows (one per grid vertex); it has 5.'
    'simplexInterp', 1, with(grid, 6, [1 20]), 'MyToolbox:arg:shape', 'Argument 6 (X) must have 2 rows (the rows of N); it has 1.'
    };
% Counts that size too large a state or result with 64-bit counts: on
% Windows the first of them is already beyond the 32-bit count range.
sizeCases = {
    'simLogCreep', with(with(logSim, 5, 2^40), 8, 2^40), 'nCreep*nDec is too large for this platform.', 5, 'nDec', '1099511627776'
    'simLogCreep', with(with(with(logSim, 5, 2^31), 8, 2^32), 7, 1.8e19), 'The state length nPlay + nDec*nCreep is too large for this platform.', 5, 'nDec', '2147483648'
    'invLogCreep', with(logInv, 9, 2^31), 'The state length nPlay + nDec*nCreep is 2147483652; at most 2147483647 is supported.', 9, 'nPlay', '2147483648'
    'invPowCreep', with(powInv, 7, 2^31), 'Argument 7 (nPlay) is 2147483648; at most 2147483647 is supported.', 7, 'nPlay', '2147483648'
    'simPowCreep', {2^63, 1, [], 1, 2, 0, [], []}, ['The 0-by-9223372036854775808 result ' tooManyRows], 1, 'N', '9.2233720368547758e+18'
    'simLogCreep', {0, 1, [], [], 0, 1, 2^63, 0, [], []}, ['The 9223372036854775808-by-0 result ' tooManyRows], 7, 'nPlay', '9.2233720368547758e+18'
    };
for k = 1:size(sizeCases, 1)
    [name, args, message, position, argName, got] = sizeCases{k, :};
    if ispc
        cases(end + 1, :) = {name, 1, args, 'MyToolbox:arg:count', ...
            sprintf('Argument %d (%s) %s; got %s.', position, argName, tooLarge, got)}; %#ok<AGROW>
    else
        cases(end + 1, :) = {name, 1, args, 'MyToolbox:arg:size', message}; %#ok<AGROW>
    end
end
end
