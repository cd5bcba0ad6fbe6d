function varargout = invPowCreepLimited(varargin)
%INVPOWCREEPLIMITED  Compensate the power-creep model within the input range.
%   [U, S] = invPowCreepLimited(N, dt, r, w, b, p, nPlay, z, y, uMin, uMax)
%   computes, sample by sample, the input that makes the power-creep model
%   (see simPowCreep) produce the desired output y, as invPowCreep does,
%   clamps it to the actuator's input range [uMin, uMax], and advances the
%   model state with the input so clamped: the state then follows the input
%   the actuator is actually given, so that the compensation recovers as
%   soon as the desired output is within reach again. Where the limits are
%   never reached, U and S are invPowCreep's to the bit. S is the state
%   after the last sample, an array of z's shape; z itself is never
%   changed. Passing S as z to the next call continues the sequence.
%
%   Arguments: those of invPowCreep (see there: N, dt, r, w, b, p, nPlay,
%   z, y), then
%     uMin    lower input limit, scalar, in input units (e.g. 0 V).
%     uMax    upper input limit, scalar, in input units (e.g. 100 V);
%             uMin <= uMax, neither NaN, either may be infinite.
%
%   Results:
%     U       1-by-N input sequence, every element within [uMin, uMax].
%     S       the state after the last sample, of z's shape.
%
%   Notes:
%     A NaN input (from a NaN desired output, a NaN state, or a zero linear
%     gain or denominator) is never returned as a command: the safe input,
%     no drive clamped into the range (0 where uMin <= 0 <= uMax, else the
%     limit nearest to 0), is returned instead and drives the state.
%     Clamping after the compensation instead (min(max(U, uMin), uMax) of
%     invPowCreep's inputs) leaves the compensator's state following inputs
%     the actuator never received, and every later sample is compensated
%     from a wrong state.
%     This function has the same name on every platform.
%     Errors: MyToolbox:sim:nrhs for a wrong number of arguments or of
%     results (two are required), MyToolbox:arg:value for a NaN limit or
%     uMin > uMax, and those of invPowCreep; nothing is changed then.
%
%   Example:
%     % One operator (threshold 1 V, weight 1) without drift, within 0 to
%     % 2.5 V: the desired output 3 needs 2 V; 5 would need 3 V, so the
%     % input stops at 2.5 V and the operator follows it to 1.5 V.
%     [U, z] = invPowCreepLimited(2, 0.1, 1, [1 1], 0, 2, 1, 0, [3 5], 0, 2.5)
%     % U = [2 2.5], z = 1.5
%
%   See also invPowCreep, simPowCreep, fitPowCreep, invLogCreepLimited.

notCompiled(mfilename);

%!test
%! % Within 0 to 2.5 V the input stops at 2.5 V and the operator follows.
%! [U, z] = invPowCreepLimited (2, 0.1, 1, [1 1], 0, 2, 1, 0, [3 5], 0, 2.5);
%! assert ([U z], [2 2.5 1.5]);
%!test
%! % A range the input never reaches gives invPowCreep's bits.
%! yd = [1 3 2 4 0];
%! U = invPowCreep (5, 0.1, 1, [1 1], 0.5, 2, 1, 0, yd);
%! [L, ~] = invPowCreepLimited (5, 0.1, 1, [1 1], 0.5, 2, 1, 0, yd, -100, 100);
%! assert (isequal (L, U));
%!error id=MyToolbox:sim:nrhs invPowCreepLimited (1)
