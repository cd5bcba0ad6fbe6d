function S = creepSums(X, nPlay, nDec, nCreep, N)
%CREEPSUMS  For each creep element index k, the sum of its states over all
%   decades in columns 1 to N of a log-creep trajectory X, accumulated from
%   +0 in increasing decade, as invLogCreep sums them. S is nCreep-by-N.
S = zeros(nCreep, N);
for k = 1:nCreep
    for d = 0:nDec - 1
        S(k, :) = S(k, :) + X(nPlay + d * nCreep + k, 1:N);
    end
end
end
