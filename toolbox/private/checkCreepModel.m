function model = checkCreepModel(model)
%CHECKCREEPMODEL  Check argument 1 (model) of the functions that take a
%   model struct, as fitLogCreep or fitPowCreep return it, and return it
%   with the fields family (given, or 'log' for a struct with tau, 'pow'
%   for one with b and p) and offset (default 0) set.
label = 'Argument 1 (model)';
if ~isstruct(model) || ~isscalar(model)
    if isstruct(model)
        what = sprintf('a %s struct array', sizeText(model));
    else
        what = describeValue(model);
    end
    toolboxError('MyToolbox:arg:type', ['%s must be a model struct, as fitLogCreep or fitPowCreep ' ...
        'return it; it is %s.'], label, what);
end
if isfield(model, 'family')
    family = model.family;
    if ~ischar(family) || ~any(strcmp(family, {'log', 'pow'}))
        if ischar(family)
            what = ['''' family ''''];
        else
            what = describeValue(family);
        end
        toolboxError('MyToolbox:arg:value', '%s.family must be ''log'' or ''pow''; got %s.', label, what);
    end
elseif isfield(model, 'tau')
    family = 'log';
elseif isfield(model, 'b') && isfield(model, 'p')
    family = 'pow';
else
    toolboxError('MyToolbox:arg:value', ['%s must have the field family (''log'' or ''pow''), or tau ' ...
        '(a log-creep model) or b and p (a power-creep model); it has the fields %s.'], label, ...
        strjoin(fieldnames(model)', ', '));
end
fields = creepModelFields(family);
missing = fields(~isfield(model, fields));
if ~isempty(missing)
    toolboxError('MyToolbox:arg:value', '%s lacks the field %s of a %s model (fields %s).', label, ...
        missing{1}, family, strjoin(fields, ', '));
end
defaults = {0, [], []};
optional = optionalCreepFields();
for k = 1:numel(optional)
    if ~isfield(model, optional{k})
        model.(optional{k}) = defaults{k};
    end
end
checkModelValues(model, family, [label '.%s']);
model.family = family;
end
