function T = prolongation(fine, coarse, order)
%PROLONGATION  Sparse interpolation from the breakpoints COARSE, a subset
%   of FINE holding its ends, to FINE: each fine breakpoint takes the
%   Lagrange polynomial through the ORDER coarse breakpoints around it (2:
%   linear, 4: cubic; fewer where the coarse grid has fewer). A fine
%   breakpoint that is a coarse one takes that one's value alone.
fine = fine(:);
coarse = coarse(:);
kf = numel(fine);
kc = numel(coarse);
order = min(order, kc);
% The coarse breakpoint at or below each fine one.
below = cumsum(ismember(fine, coarse));
first = max(1, min(below - floor(order / 2) + 1, kc - order + 1));
nodes = bsxfun(@plus, first, 0:order - 1);
weights = ones(kf, order);
for a = 1:order
    for o = [1:a - 1, a + 1:order]
        weights(:, a) = weights(:, a) .* (fine - coarse(nodes(:, o))) ./ ...
            (coarse(nodes(:, a)) - coarse(nodes(:, o)));
    end
end
T = sparse(repmat((1:kf)', 1, order), nodes, weights, kf, kc);
end
