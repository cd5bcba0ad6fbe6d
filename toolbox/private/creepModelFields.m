function [fields, keys, arrays] = creepModelFields(family)
%CREEPMODELFIELDS  The fields of a model struct of FAMILY ('log' or 'pow')
%   in the order fitLogCreep and fitPowCreep give them; the keys of its
%   model file besides format, version and family (the fields less those
%   that follow from the others, then offset, mapKnots and mapSlopes,
%   which every model has and a model struct or file may leave out: 0 and
%   no output map); and which of the keys hold arrays, written as JSON
%   arrays and returned as rows.
if strcmp(family, 'log')
    fields = {'dt', 'r', 'a', 'nDec', 'tau', 'nPlay', 'nCreep', 'M', 'w', 'c'};
    arrays = {'r', 'a', 'w', 'c', 'mapKnots', 'mapSlopes'};
else
    fields = {'dt', 'r', 'nPlay', 'w', 'b', 'p'};
    arrays = {'r', 'w', 'mapKnots', 'mapSlopes'};
end
keys = [setdiff(fields, {'nPlay', 'nCreep', 'M'}, 'stable'), optionalCreepFields()];
end
