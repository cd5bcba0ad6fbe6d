function s = weightedRows(T, v)
%WEIGHTEDROWS  The sum over i of T(i,:)*v(i), accumulated from +0 in
%   increasing i, one column at a time (the order the compensators sum in).
s = zeros(1, size(T, 2));
for i = 1:size(T, 1)
    s = s + T(i, :) * v(i);
end
end
