function fields = optionalCreepFields()
%OPTIONALCREEPFIELDS  The fields every creep model has beside those of its
%   family, which a model struct or file may leave out: offset (0) and the
%   output map's mapKnots and mapSlopes (empty: none).
fields = {'offset', 'mapKnots', 'mapSlopes'};
end
