function assertSameBits(actual, expected, what)
%ASSERTSAMEBITS  Assert two double arrays are equal in size and in every bit.
assert(isequal(size(actual), size(expected)), '%s: size %s, expected %s', what, ...
    mat2str(size(actual)), mat2str(size(expected)));
a = typecast(actual(:), 'uint64');
e = typecast(expected(:), 'uint64');
bad = find(a ~= e, 1);
if ~isempty(bad)
    error('assertSameBits:differ', '%s: element %d is %.17g (0x%s), expected %.17g (0x%s)', ...
        what, bad, actual(bad), dec2hex(a(bad)), expected(bad), dec2hex(e(bad)));
end
end
