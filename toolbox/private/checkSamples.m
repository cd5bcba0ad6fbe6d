function samples = checkSamples(value, label)
%CHECKSAMPLES  VALUE, a real double vector of samples (a row, a column or
%   empty), as a row; LABEL names the argument, e.g. 'Argument 2 (u)'.
checkDouble(value, label);
if ~isempty(value) && ~isvector(value)
    toolboxError('MyToolbox:arg:shape', '%s must be a vector of samples, a row or a column; it is %s.', ...
        label, sizeText(value));
end
samples = reshape(value, 1, numel(value));
end
