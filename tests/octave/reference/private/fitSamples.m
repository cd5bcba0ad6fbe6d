function [used, fitPart, heldOut] = fitSamples(options, N, nParameters, parameters, holdout)
%FITSAMPLES  The samples a fit uses: all from option 'skip' + 1 on. With a
%   hold-out fraction HOLDOUT (empty for none) a part of them is held out
%   (heldOut) and the rest fitted (fitPart). More samples than the
%   nParameters parameters (PARAMETERS names them) must be fitted.
%   The held-out part: of ten equal blocks of the samples used, the
%   round(10*HOLDOUT) blocks nearest to evenly spread (at least one).
skip = 0;
if isfield(options, 'skip')
    skip = options.skip;
    requireValue(isscalar(skip) && skip >= 0 && skip < N && skip == round(skip), ...
        'Option ''skip''', sprintf('an integer from 0 to %d (the samples before the fit)', N - 1), skip);
end
used = skip + 1:N;
fitPart = used;
heldOut = [];
part = '';
if ~isempty(holdout)
    % Ten equal blocks, the held-out ones spread over the record, so that
    % both parts see every kind of excitation it holds.
    block = min(10, floor((0:numel(used) - 1) / numel(used) * 10) + 1);
    nHeld = max(1, round(holdout * 10));
    held = ismember(block, round((1:nHeld) * 10 / (nHeld + 1)));
    fitPart = used(~held);
    heldOut = used(held);
    part = sprintf(', %d of them outside the held-out part', numel(fitPart));
end
if numel(fitPart) <= nParameters
    error('MyToolbox:fit:tooShort', ['The record holds %d samples, %d of them used after ' ...
        'skipping %d%s; the model has %d parameters (%s), so more than %d samples must ' ...
        'be fitted.'], N, numel(used), skip, part, nParameters, parameters, nParameters);
end
end
