function bits = realDoubleBits(args)
%REALDOUBLEBITS  The bits of every real, full double array in the cell
%   array ARGS (empty for any other argument), to see that none changed.
bits = cell(size(args));
for k = 1:numel(args)
    a = args{k};
    if isa(a, 'double') && isreal(a) && ~issparse(a)
        bits{k} = typecast(a(:), 'uint64');
    end
end
end
