function varargout = fitEngine(varargin)
%FITENGINE  The compiled core of the toolbox's fits.
%   fitLogCreep, fitPowCreep and simplexFit (and the Python package's fits)
%   do their numerical work here; call those instead. A fit runs as a job,
%   in calls short enough that the caller can report progress and stop it
%   between them:
%
%     [job, progress] = fitEngine(kind, arguments...)
%       checks the arguments of the fit KIND ('logCreep', 'powCreep' or
%       'simplexMap': those of fitLogCreep, fitPowCreep and simplexFit, with
%       their options) and starts it; PROGRESS is the option 'progress'
%       (true unless given false).
%     [done, share] = fitEngine('run', job, seconds)
%       works on the job for about SECONDS, or until it is done; SHARE is
%       the part of its work done, from 0 to 1.
%     [results...] = fitEngine('result', job)
%       the results of a job that is done, which then ends.
%     fitEngine('delete', job)
%       ends a job, done or not.
%
%   Messages number and name the arguments as the fit functions do (the
%   fit's argument 1 is fitEngine's argument 2). Every check runs before a
%   job starts, and no argument is changed; a job copies its arguments.
%   How the work is cut into calls never changes a result. Errors:
%   MyToolbox:fit:job for a job number that names no job in progress, a
%   job another call is working on, or a result asked before the job is
%   done; MyToolbox:fit:memory when a fit needs more memory than the
%   machine gives; the fit functions' errors for their arguments.
%
%   See also fitLogCreep, fitPowCreep, simplexFit.
notCompiled('fitEngine');
end

%!test
%! % The output map and its inverse undo each other.
%! knots = [0 1 2];  slopes = [0.5 1 2 0.25];  y = -1:0.25:4;
%! g = fitEngine ('outputMap', knots, slopes, y, false);
%! assert (fitEngine ('outputMap', knots, slopes, g, true), y, 1e-14);
%!error id=MyToolbox:arg:value fitEngine ('nonsense')
