function v = outputMap(model, v, inverse)
%OUTPUTMAP  The model's output map G at v (the compensators' side), or with
%   INVERSE true G^-1 (the stage's side); v itself for a model without one.
if ~isempty(model.mapKnots)
    v = fitEngine('outputMap', model.mapKnots, model.mapSlopes, v, double(inverse));
end
end
