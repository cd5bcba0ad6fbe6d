function [u, y] = fitRecord(u, y, dt)
%FITRECORD  Check a measured record (input u, output y, sample time dt) and
%   return u and y as rows. Arrays are read in storage order, any shape.
checkDouble(u, 'Argument 1 (u)');
checkDouble(y, 'Argument 2 (y)');
checkDouble(dt, 'Argument 3 (dt)');
if numel(u) ~= numel(y)
    error('MyToolbox:fit:length', ['Arguments 1 (u) and 2 (y) must hold the same number ' ...
        'of samples, one output per input; u holds %d and y holds %d.'], numel(u), numel(y));
end
requireValue(isscalar(dt) && isfinite(dt) && dt > 0, 'Argument 3 (dt)', ...
    'a positive finite scalar (the sample time in s)', dt);
if numel(u) < 2
    error('MyToolbox:fit:tooShort', ['Arguments 1 (u) and 2 (y) hold %d samples; a fit ' ...
        'needs more samples than the structure has weights, and at least 2.'], numel(u));
end
requireFinite(u, 'Argument 1 (u)');
requireFinite(y, 'Argument 2 (y)');
u = reshape(u, 1, []);
y = reshape(y, 1, []);
end

function requireFinite(value, label)
bad = find(~isfinite(value), 1);
if ~isempty(bad)
    error('MyToolbox:fit:nonFinite', ['%s must be finite: sample %d is %g. A record ' ...
        'with gaps or overflows cannot be fitted; cut it or fill those samples.'], ...
        label, bad, value(bad));
end
end
