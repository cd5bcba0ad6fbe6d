function saveCreepModel(varargin)
%SAVECREEPMODEL  Write a fitted creep model to a JSON file.
%   saveCreepModel(model, file) writes the model struct (as fitLogCreep or
%   fitPowCreep return it, with the optional fields family, offset, mapKnots
%   and mapSlopes; see
%   simCreep) to the text file named file, in the toolbox's model file
%   format, which loadCreepModel reads back to the same bits.
%
%   Arguments:
%     model   model struct, as for simCreep (see there); every value finite.
%     file    file name, a text; an existing file is replaced.
%
%   Notes:
%     The file holds one JSON object with the keys
%       "format": "creep-model", "version": 1, "family": "log" or "pow",
%       "dt", "r" (array), "w" (array), "offset" (number), "mapKnots" and
%       "mapSlopes" (arrays, [] without an output map);
%       log-creep models also "a" (array), "nDec" (integer), "tau" and
%       "c" (array); power-creep models "b" and "p".
%     Arrays are JSON arrays even with one element ([] when empty). Every
%     number is written with 17 significant digits (sprintf '%.17g'; -0 as
%     -0.0, which no reader takes for the integer 0), so that reading it
%     back gives the same double, -0 and subnormals included. nPlay, nCreep and M are not written: they follow from the
%     lengths of r and a and from nDec. A model without the field offset is
%     written with offset 0, one without mapKnots and mapSlopes with []. Non-finite values have no place in a model and
%     in JSON, and are refused.
%     Errors: MyToolbox:sim:nrhs for other than 2 arguments; the model's
%     errors of simCreep (MyToolbox:arg:type, :value, :length, e.g. for a
%     NaN or Inf in a field); MyToolbox:arg:type for a file that is not a
%     name; MyToolbox:model:file when the file cannot be written. The file
%     is not touched when the model is refused.
%
%   Example:
%     % A power-creep model with one operator and the sensor's zero at 2.5,
%     % through a file and back:
%     m = struct('dt', 0.1, 'r', 1, 'nPlay', 1, 'w', [1 0.5], 'b', 0.5, 'p', 2, 'offset', 2.5);
%     file = [tempname() '.json'];
%     saveCreepModel(m, file);
%     text = fileread(file);    % {"format": "creep-model", "version": 1, ...
%     m2 = loadCreepModel(file);
%     w = m2.w                  % [1 0.5]
%     offset = m2.offset        % 2.5
%     delete(file);
%
%   See also loadCreepModel, simCreep, invCreep, fitLogCreep, fitPowCreep.

requireArgumentCount('saveCreepModel', nargin, 2, 2);
[model, file] = varargin{:};
model = checkCreepModel(model);
file = checkFileName(file, 'Argument 2 (file)');
[~, keys, arrays] = creepModelFields(model.family);
lines = {'"format": "creep-model"', '"version": 1', sprintf('"family": "%s"', model.family)};
for k = 1:numel(keys)
    value = model.(keys{k});
    numbers = strjoin(arrayfun(@numberText, value(:)', 'UniformOutput', false), ', ');
    if any(strcmp(keys{k}, arrays))
        numbers = ['[' numbers ']'];
    end
    lines{end + 1} = sprintf('"%s": %s', keys{k}, numbers); %#ok<AGROW>
end
text = sprintf('{\n  %s\n}\n', strjoin(lines, sprintf(',\n  ')));
[fid, why] = fopen(file, 'w');
if fid < 0
    toolboxError('MyToolbox:model:file', 'Argument 2 (file): cannot write ''%s'': %s.', file, why);
end
fwrite(fid, text, 'char');
fclose(fid);
end

function text = numberText(x)
% 17 significant digits read back as the same double; -0 as -0.0, since a
% reader may take -0 for the integer 0, which has no sign.
if x == 0 && 1 / x < 0
    text = '-0.0';
else
    text = sprintf('%.17g', x);
end
end

%!test
%! % Through a file and back, to the bit.
%! m = struct ('dt', 0.1, 'r', [1 1/3], 'nPlay', 2, 'w', [1 0.5 pi], 'b', 0.5, 'p', 2, 'offset', -2.5);
%! file = [tempname() '.json'];
%! saveCreepModel (m, file);
%! m2 = loadCreepModel (file);
%! delete (file);
%! assert (isequal ([m2.r m2.w m2.offset m2.b], [m.r m.w m.offset m.b]));
%!error id=MyToolbox:sim:nrhs saveCreepModel (1)
