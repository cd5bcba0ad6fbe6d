function e = seededNoise(n, seed)
%SEEDEDNOISE  1-by-n noise of mean 0 and standard deviation 1, the same to
%   the bit on every host: each sample is the centred sum of four uniform
%   numbers from the Park-Miller generator x = 16807*x mod (2^31 - 1), whose
%   products stay exact in doubles. SEED is an integer from 1 to 2^31 - 2.
modulus = 2147483647;
x = seed;
uniform = zeros(4, n);
for k = 1:4 * n
    x = mod(16807 * x, modulus);
    uniform(k) = x / modulus;
end
% The sum of four uniform numbers has the variance 4/12.
e = ((((uniform(1, :) + uniform(2, :)) + uniform(3, :)) + uniform(4, :)) - 2) / sqrt(1 / 3);
end
