function text = describeValue(value)
%DESCRIBEVALUE  A short description of VALUE for an error message.
if isempty(value)
    text = sprintf('an empty %dx%d array', size(value, 1), size(value, 2));
elseif isnumeric(value) && numel(value) <= 6
    text = mat2str(value, 6);
elseif isnumeric(value)
    text = sprintf('%d elements from %g to %g', numel(value), min(value(:)), max(value(:)));
else
    text = sprintf('a %s', class(value));
end
end
