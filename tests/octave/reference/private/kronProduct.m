function y = kronProduct(factors, x)
%KRONPRODUCT  kron(F{n}, ..., F{1}) * x for the cell row of matrices
%   FACTORS = {F{1}, ..., F{n}} and a column x, without forming the
%   product: F{1} acts on the index that varies fastest.
y = x;
for i = 1:numel(factors)
    y = (factors{i} * reshape(y, size(factors{i}, 2), [])).';
end
y = reshape(y, [], 1);
end
