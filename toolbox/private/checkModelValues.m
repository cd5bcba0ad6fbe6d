function checkModelValues(model, family, label)
%CHECKMODELVALUES  Check the values of a model struct of FAMILY that holds
%   every field of creepModelFields and optionalCreepFields: real doubles, finite, of
%   the sizes the counts give, within their ranges. LABEL names a field,
%   with %s for its name (e.g. 'Argument 1 (model).%s').
name = @(field) sprintf(label, field);
fields = [creepModelFields(family), optionalCreepFields()];
for k = 1:numel(fields)
    checkDouble(model.(fields{k}), name(fields{k}));
end
for k = 1:numel(fields)
    value = model.(fields{k});
    requireValue(all(isfinite(value(:))), name(fields{k}), 'finite', value);
end
positiveScalar = @(v) isscalar(v) && v > 0;
requireValue(positiveScalar(model.dt), name('dt'), 'a positive scalar (the sample time in s)', model.dt);
if strcmp(family, 'log')
    requireValue(all(model.r(:) >= 0), name('r'), 'nonnegative (the play thresholds)', model.r);
else
    requireValue(all(model.r(:) > 0), name('r'), ...
        'positive (the play thresholds, which the drift divides by)', model.r);
end
nPlay = numel(model.r);
requireValue(isequal(model.nPlay, nPlay), name('nPlay'), ...
    sprintf('numel(r) = %d, the number of play operators', nPlay), model.nPlay);
requireLength(model.w, nPlay + 1, name('w'), ...
    sprintf('nPlay + 1 = %s (the linear gain, then one weight per play operator)', countText(nPlay + 1, 'element')));
requireValue(isscalar(model.offset), name('offset'), 'a scalar (the output at rest, in output units)', ...
    model.offset);
knots = model.mapKnots(:)';
requireValue(isempty(knots) || all(diff(knots) > 0), name('mapKnots'), ...
    'empty (no output map) or increasing (the output map''s knots)', model.mapKnots);
if isempty(knots)
    requireLength(model.mapSlopes, 0, name('mapSlopes'), 'no elements without mapKnots (no output map)');
else
    requireLength(model.mapSlopes, numel(knots) + 1, name('mapSlopes'), sprintf(['numel(mapKnots) + 1 = ' ...
        '%s (the output map''s slope on each segment)'], countText(numel(knots) + 1, 'element')));
    requireValue(all(model.mapSlopes(:) >= 0), name('mapSlopes'), 'nonnegative (the output map is monotone)', ...
        model.mapSlopes);
end
if strcmp(family, 'log')
    requireValue(all(model.a(:) >= 0), name('a'), 'nonnegative (the creep dead zones)', model.a);
    requireValue(isscalar(model.nDec) && model.nDec >= 0 && model.nDec == round(model.nDec), ...
        name('nDec'), 'a nonnegative integer (the number of decades)', model.nDec);
    requireValue(positiveScalar(model.tau), name('tau'), ...
        'a positive scalar (the time constant of decade 0, in s)', model.tau);
    nCreep = numel(model.a);
    requireValue(isequal(model.nCreep, nCreep), name('nCreep'), ...
        sprintf('numel(a) = %d, the number of creep elements per decade', nCreep), model.nCreep);
    requireLength(model.c, nCreep, name('c'), ...
        sprintf('nCreep = %s (one weight per creep element index)', countText(nCreep, 'element')));
    M = nPlay + model.nDec * nCreep;
    requireValue(isequal(model.M, M), name('M'), ...
        sprintf('nPlay + nDec*nCreep = %d, the state length', M), model.M);
else
    requireValue(isscalar(model.b), name('b'), 'a scalar (the creep coefficient)', model.b);
    requireValue(isscalar(model.p) && model.p ~= 1, name('p'), ...
        'a scalar other than 1 (the creep exponent; the drift divides by p - 1)', model.p);
end
end

function requireLength(value, count, label, expected)
if numel(value) ~= count
    toolboxError('MyToolbox:arg:length', '%s must hold %s; it holds %d.', label, expected, numel(value));
end
end
