function text = sizeText(value)
%SIZETEXT  The size of VALUE as text, e.g. '3-by-4'.
text = strjoin(arrayfun(@(n) sprintf('%d', n), size(value), 'UniformOutput', false), '-by-');
end
