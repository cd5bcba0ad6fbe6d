function u = triangleWithHolds(dt, reversals, rate, hold)
%TRIANGLEWITHHOLDS  An input record that ramps from each reversal point to
%   the next at RATE (input units per s) and holds each for HOLD seconds,
%   sampled every dt, starting at reversals(1): the kind of excitation that
%   moves play operators of every threshold below its swings and lets the
%   creep act in the holds.
u = reversals(1);
for k = 2:numel(reversals)
    from = reversals(k - 1);
    to = reversals(k);
    n = max(1, round(abs(to - from) / rate / dt));
    u = [u, from + (1:n) / n * (to - from), to * ones(1, round(hold / dt))]; %#ok<AGROW>
end
end
