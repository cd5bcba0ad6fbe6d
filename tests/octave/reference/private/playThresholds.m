function r = playThresholds(options, u)
%PLAYTHRESHOLDS  The play thresholds of a fit: option 'r' as a row, checked,
%   or six derived from the record's input u (see defaultThresholds).
if ~isfield(options, 'r')
    r = defaultThresholds(u, 8);
    return
end
r = reshape(options.r, 1, []);
requireValue(all(isfinite(r) & r > 0), 'Option ''r''', ...
    'positive finite play thresholds (input units)', options.r);
end
