function checkDouble(value, label)
%CHECKDOUBLE  Raise MyToolbox:arg:type unless VALUE is a real, full double
%   array. LABEL names the argument, e.g. 'Argument 1 (u)'.
if ~isa(value, 'double')
    why = 'it is not of class double';
elseif ~isreal(value)
    why = 'it is complex';
elseif issparse(value)
    why = 'it is sparse';
else
    return
end
toolboxError('MyToolbox:arg:type', '%s must be a real, full double array; %s.', label, why);
end
