function [theta, atBound] = nonnegativeFit(A, y, terms, hint)
%NONNEGATIVEFIT  Weights theta >= 0 that minimise norm(A*theta - y), with
%   theta(1) > 0 required: the conditions under which the compensators'
%   one-pass inverse is exact (theta(1) is the linear gain w(1)).
%   A holds one regressor per column over the samples used, y those
%   samples' outputs (a column); TERMS names each column for the messages,
%   HINT says what a record needs to excite them. atBound marks the weights
%   held at zero by their bound.
%   A column that is zero, or (nearly) a combination of the others, raises
%   MyToolbox:fit:notExcited; a zero y, or a best fit without linear gain,
%   raises MyToolbox:fit:noLinearGain.
if norm(y) == 0
    error('MyToolbox:fit:noLinearGain', ['Argument 2 (y) is zero over the samples used: ' ...
        'no model with a positive linear gain w(1) follows from it, and the one-pass ' ...
        'inverse of the compensators needs w(1) > 0.']);
end
scale = sqrt(sum(A .^ 2, 1));
dependent = find(scale == 0, 1);
if isempty(dependent)
    % Pivoted QR of the unit columns: a small diagonal element marks a
    % column that the columns before it almost span.
    [~, R, order] = qr(bsxfun(@rdivide, A, scale), 0);
    distance = abs(diag(R));
    dependent = order(find(distance <= 1e-9 * distance(1), 1));
end
if ~isempty(dependent)
    error('MyToolbox:fit:notExcited', ['The record does not determine %s: over the ' ...
        'samples used its regressor is zero or (nearly) a combination of the others. %s'], ...
        terms{dependent}, hint);
end
theta = scaledNonnegative(A, y);
atBound = theta == 0;
if ~(theta(1) > 0)
    error('MyToolbox:fit:noLinearGain', ['The record gives no model with a positive ' ...
        'linear gain: the best fit with nonnegative weights has w(1) = 0, and the ' ...
        'one-pass inverse of the compensators divides by w(1), so it needs w(1) > 0. ' ...
        'Check that y rises with u (the sign of the measurement) and that no play ' ...
        'threshold is so small that its operator stands in for the linear term.']);
end
end
