function x0 = initialState(options, M, layout)
%INITIALSTATE  The initial state of a fit: option 'x0' as a column, checked
%   to hold M elements (LAYOUT says which, for the message), or at rest.
if ~isfield(options, 'x0')
    x0 = zeros(M, 1);
    return
end
x0 = options.x0(:);
if numel(x0) ~= M
    error('MyToolbox:fit:length', 'Option ''x0'' must hold %d elements (%s); it holds %d.', ...
        M, layout, numel(x0));
end
if ~all(isfinite(x0))
    error('MyToolbox:fit:nonFinite', 'Option ''x0'' must be finite; got %s.', describeValue(x0'));
end
end
