function assertRelative(actual, expected, tolerance, what)
%ASSERTRELATIVE  Assert that every element of ACTUAL is within TOLERANCE
%   times the magnitude of the same element of EXPECTED.
assert(numel(actual) == numel(expected), '%s: %d elements, expected %d', what, ...
    numel(actual), numel(expected));
[worst, at] = max(abs(actual(:) - expected(:)) ./ abs(expected(:)));
if ~isempty(worst)
    assert(worst <= tolerance, '%s: element %d is %.17g, expected %.17g (relative %g)', ...
        what, at, actual(at), expected(at), worst);
end
end
