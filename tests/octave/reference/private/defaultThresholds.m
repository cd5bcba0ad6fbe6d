function r = defaultThresholds(u, n)
%DEFAULTTHRESHOLDS  N play thresholds for the input record u: the midpoints
%   of N equal parts of [0, R/2], R being the range of u. None is zero (a
%   zero threshold would repeat the linear term), and the largest is below
%   R/2, so that a sweep over the whole range moves every operator.
range = max(u) - min(u);
if ~(range > 0)
    error('MyToolbox:fit:notExcited', ['Argument 1 (u) is constant (%g throughout): ' ...
        'it moves no play operator, so no hysteresis follows from the record; the ' ...
        'play thresholds are derived from its range.'], u(1));
end
r = (2 * (1:n) - 1) / (2 * n) * range / 2;
end
