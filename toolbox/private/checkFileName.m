function file = checkFileName(file, label)
%CHECKFILENAME  FILE, a file name (a char row, or in MATLAB a string), as a
%   char row; LABEL names the argument, e.g. 'Argument 2 (file)'.
if isa(file, 'string') && isscalar(file)
    file = char(file);
end
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
    toolboxError('MyToolbox:arg:type', '%s must be a file name, a non-empty text; it is %s.', label, ...
        describeValue(file));
end
end
