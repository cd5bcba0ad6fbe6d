function requireValue(ok, label, expected, value)
%REQUIREVALUE  Raise MyToolbox:arg:value unless OK: LABEL must be EXPECTED,
%   and VALUE is what it holds.
if ~ok
    toolboxError('MyToolbox:arg:value', '%s must be %s; got %s.', label, expected, describeValue(value));
end
end
