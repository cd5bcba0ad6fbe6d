function model = loadCreepModel(varargin)
%LOADCREEPMODEL  Read a creep model from a JSON file.
%   model = loadCreepModel(file) reads the model file that saveCreepModel
%   writes (or another program writes in the same format) and returns the
%   model struct, with the fields fitLogCreep or fitPowCreep return, in
%   their orientation, and family, offset, mapKnots and mapSlopes.
%
%   Arguments:
%     file    file name, a text.
%
%   Result:
%     model   model struct: for "family": "log" the fields dt, r, a, nDec,
%             tau, nPlay, nCreep, M, w, c, family, offset, mapKnots and
%             mapSlopes; for "pow" dt, r, nPlay, w, b, p and the same four.
%             r, a, w, c, mapKnots and mapSlopes are rows;
%             nPlay = numel(r), nCreep = numel(a), M = nPlay + nDec*nCreep.
%
%   Notes:
%     The format (see saveCreepModel): one JSON object with the keys
%     "format" ("creep-model"), "version" (1), "family" ("log" or "pow"),
%     "dt", "r", "w", "offset", "mapKnots" and "mapSlopes" (which a file
%     may leave out: no output map), and for "log" also "a", "nDec",
%     "tau", "c", for "pow" "b" and "p"; no other key, none twice; arrays are JSON
%     arrays, also of one element. The file is parsed by jsondecode,
%     and every number is read again from its text with str2double, which
%     rounds correctly (jsondecode need not): a file that saveCreepModel
%     wrote gives back the same bits, -0 included. The values are checked
%     as simCreep checks a model struct.
%     Errors: MyToolbox:sim:nrhs for other than 1 argument; MyToolbox:arg:type
%     for a file that is not a name; MyToolbox:model:file when the file
%     cannot be read; MyToolbox:model:format, with the file's name and
%     what is wrong, for a file that is not JSON, not one object, of
%     another format, version or family, lacks a key, has one the format
%     does not have or one twice, holds a number where an array belongs or
%     the reverse, or a value the model cannot take.
%
%   Example:
%     % A power-creep model with one operator and the sensor's zero at 2.5,
%     % through a file and back:
%     m = struct('dt', 0.1, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2, 'offset', 2.5);
%     file = [tempname() '.json'];
%     saveCreepModel(m, file);
%     m2 = loadCreepModel(file);
%     w = m2.w                  % [1 0.5]
%     offset = m2.offset        % 2.5
%     delete(file);
%
%   See also saveCreepModel, simCreep, invCreep, fitLogCreep, fitPowCreep.

requireArgumentCount('loadCreepModel', nargin, 1, 1);
file = checkFileName(varargin{1}, 'Argument 1 (file)');
[fid, why] = fopen(file, 'r');
if fid < 0
    toolboxError('MyToolbox:model:file', 'Argument 1 (file): cannot read ''%s'': %s.', file, why);
end
text = fread(fid, Inf, '*char')';
fclose(fid);
where = sprintf('The model file ''%s''', file);
try
    data = jsondecode(text);
catch err
    formatError('%s is not valid JSON: %s', where, err.message);
end
if ~isstruct(data) || ~isscalar(data)
    formatError('%s must hold one JSON object; it holds %s.', where, jsonText(data));
end
% jsondecode keeps the last of repeated keys; the file is refused instead.
[tokens, between] = jsonTokens(text);
names = tokens(~cellfun(@isempty, regexp(between(2:end), '^\s*:', 'once')));
[~, first] = unique(names, 'first');
repeated = names(setdiff(1:numel(names), first));
if ~isempty(repeated)
    formatError('%s has the key %s more than once.', where, repeated{1});
end
if ~isfield(data, 'format') || ~isequal(data.format, 'creep-model')
    formatError('%s is not a creep model: its key "format" must be "creep-model"; it %s.', where, ...
        keyText(data, 'format'));
end
if ~isfield(data, 'version') || ~isequal(data.version, 1)
    formatError('%s must have "version": 1, the version this toolbox reads; it %s.', where, ...
        keyText(data, 'version'));
end
if ~isfield(data, 'family') || ~ischar(data.family) || ~any(strcmp(data.family, {'log', 'pow'}))
    formatError('%s must have "family": "log" or "pow"; it %s.', where, keyText(data, 'family'));
end
family = data.family;
[fields, keys, arrays] = creepModelFields(family);
expected = [{'format', 'version', 'family'}, keys];
missing = setdiff(expected(~isfield(data, expected)), {'mapKnots', 'mapSlopes'}, 'stable');
if ~isempty(missing)
    formatError('%s lacks the key "%s" of a %s model (keys %s).', where, missing{1}, family, ...
        strjoin(expected, ', '));
end
unknown = setdiff(fieldnames(data)', expected);
if ~isempty(unknown)
    formatError('%s has the key "%s", which a %s model does not have (keys %s).', where, ...
        unknown{1}, family, strjoin(expected, ', '));
end
% jsondecode may round a number to a neighbouring double and reads -0 as 0;
% the numbers of a second decoding, in which each is a string, are read
% with str2double, which rounds correctly.
numbers = jsondecode(quotedNumbers(tokens, between));
for key = {'mapKnots', 'mapSlopes'}
    if ~isfield(data, key{1})
        [data.(key{1}), numbers.(key{1})] = deal([], {});
    end
end
for k = 1:numel(keys)
    key = keys{k};
    [value, digits] = deal(data.(key), numbers.(key));
    if any(strcmp(key, arrays))
        ok = isempty(value) || (isvector(value) && iscellstr(digits));
        kind = 'an array of numbers (also of one element)';
    else
        ok = ischar(digits);
        kind = 'a number';
    end
    if ~ok || ~isa(value, 'double') || ~isreal(value)
        formatError('%s: key "%s" must be %s; it is %s.', where, key, kind, jsonText(value, digits));
    end
    if ~isempty(value)
        value = reshape(str2double(digits), size(value));
    end
    if any(strcmp(key, arrays))
        value = reshape(value, 1, numel(value));
    end
    data.(key) = value;
end
data.nPlay = numel(data.r);
if strcmp(family, 'log')
    data.nCreep = numel(data.a);
    data.M = data.nPlay + data.nDec * data.nCreep;
end
model = struct();
for k = 1:numel(fields)
    model.(fields{k}) = data.(fields{k});
end
model.family = family;
for key = optionalCreepFields()
    model.(key{1}) = data.(key{1});
end
try
    checkModelValues(model, family, 'key "%s"');
catch err
    % Raised again as the file's fault, led by this function's name once.
    formatError('%s: %s', where, regexprep(err.message, '^loadCreepModel: ', ''));
end
end

function formatError(varargin)
toolboxError('MyToolbox:model:format', varargin{:});
end

function [tokens, between] = jsonTokens(text)
% The strings and numbers of a JSON text, in order, and the text between them.
[tokens, between] = regexp(text, '"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?', ...
    'match', 'split');
end

function text = quotedNumbers(tokens, between)
% The JSON text with each number in quotes.
number = ~strncmp(tokens, '"', 1);
tokens(number) = cellfun(@(t) ['"' t '"'], tokens(number), 'UniformOutput', false);
parts = [between; [tokens, {''}]];
text = [parts{:}];
end

function text = keyText(data, key)
% What a key holds, for a message: "has ..." or "has no such key".
if isfield(data, key)
    text = ['has ' jsonText(data.(key))];
else
    text = sprintf('has no key "%s"', key);
end
end

function text = jsonText(value, digits)
% A decoded JSON value, described for a message; DIGITS, where given, is
% the same value decoded with its numbers as strings.
if nargin > 1 && isnumeric(value) && ischar(digits)
    text = ['the number ' digits];
elseif ischar(value)
    text = ['"' value '"'];
elseif isstruct(value)
    text = 'an object';
elseif iscell(value)
    text = 'an array of mixed values';
elseif islogical(value)
    text = 'true or false';
else
    text = describeValue(value);
end
end

%!test
%! % A file written by another program, keys in another order.
%! file = [tempname() '.json'];
%! fid = fopen (file, 'w');
%! fprintf (fid, '{"w":[1,0.5],"family":"pow","format":"creep-model","version":1,"dt":0.1,"r":[1],"b":0.5,"p":2,"offset":0}');
%! fclose (fid);
%! m = loadCreepModel (file);
%! delete (file);
%! assert (strcmp (m.family, 'pow') && isequal (m.w, [1 0.5]) && m.nPlay == 1);
%!error id=MyToolbox:sim:nrhs loadCreepModel ()
