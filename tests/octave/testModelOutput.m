function testModelOutput(modules) %#ok<INUSD>
%TESTMODELOUTPUT  logCreepOutput and powCreepOutput against references that
%   form each output sample by sample in the order the compensators sum in
%   (play sum and creep sums from +0 in increasing index, then
%   (w(1)*u + P) + C), bit for bit, over a grid of sizes with values spread
%   over many magnitudes, so that another order of the sums shows. The last
%   column of the trajectory, which has no input, does not reach the
%   output. Needs no module; MODULES is ignored.
for nPlay = [0 1 4]
    for nDec = [0 1 3]
        for nCreep = [0 1 2]
            for N = [0 1 7]
                M = nPlay + nDec * nCreep;
                seed = 1 + nPlay + 5 * nDec + 25 * nCreep + 125 * N;
                X = spread(M, N + 1, seed);
                X(:, end) = NaN;
                u = spread(1, N, seed + 1000);
                w = spread(1, nPlay + 1, seed + 2000);
                c = spread(1, nCreep, seed + 3000);
                label = sprintf('nPlay %d, nDec %d, nCreep %d, N %d', nPlay, nDec, nCreep, N);
                assertSameBits(logCreepOutput(X, u, w, c, nDec), ...
                    logReference(X, u, w, c, nPlay, nDec, nCreep), ['logCreepOutput, ' label]);
                if nDec == 0 && nCreep == 0
                    assertSameBits(powCreepOutput(X, u, w), powReference(X, u, w), ...
                        ['powCreepOutput, ' label]);
                end
            end
        end
    end
end
end

function v = spread(rows, columns, seed)
% Seeded values of both signs from 1e-3 to 1e3 in magnitude.
n = rows * columns;
v = reshape(seededNoise(n, seed) .* 10 .^ round(2 * seededNoise(n, seed + 7)), rows, columns);
end

function y = logReference(X, u, w, c, nPlay, nDec, nCreep)
y = zeros(1, numel(u));
for j = 1:numel(u)
    P = 0;
    for i = 1:nPlay
        P = P + w(i + 1) * X(i, j);
    end
    C = 0;
    for k = 1:nCreep
        S = 0;
        for d = 0:nDec - 1
            S = S + X(nPlay + d * nCreep + k, j);
        end
        C = C + S * c(k);
    end
    y(j) = (w(1) * u(j) + P) + C;
end
end

function y = powReference(X, u, w)
y = zeros(1, numel(u));
for j = 1:numel(u)
    S = 0;
    for k = 1:numel(w) - 1
        S = S + w(k + 1) * X(k, j);
    end
    y(j) = w(1) * u(j) + S;
end
end
