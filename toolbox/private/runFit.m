function results = runFit(name, kind, count, args)
%RUNFIT  Run a fit of the compiled core (fitEngine) for the fit function
%   NAME: start the job KIND with the fit's arguments ARGS (a cell row;
%   logical values as doubles), work on it in calls of half a second, so
%   that Ctrl-C stops it between two, print a progress line every few
%   seconds once it has run for 2 s (unless its option 'progress' is
%   false), and return its first COUNT results in a cell row. The core's
%   errors are raised as NAME's own.
for k = 1:numel(args)
    if islogical(args{k})
        args{k} = double(args{k});
    end
end
try
    [job, report] = fitEngine(kind, args{:});
catch err
    raiseAs(err, name);
end
cleanup = onCleanup(@() endJob(job));
started = tic;
reported = 0;
done = false;
while ~done
    [done, share] = fitEngine('run', job, 0.5);
    elapsed = toc(started);
    if ~done && report && elapsed >= 2 && elapsed - reported >= 3
        fprintf('%s: %.0f%% done after %.0f s\n', name, 100 * share, elapsed);
        reported = elapsed;
    end
end
results = cell(1, count);
[results{:}] = fitEngine('result', job);
end

function endJob(job)
% A job whose result was taken has ended already.
try
    fitEngine('delete', job);
catch
end
end

function raiseAs(err, name)
% The core's error as the fit's own: in Octave led by the fit's name where
% Octave puts the module's.
if ~strncmp(err.identifier, 'MyToolbox:', 10)
    rethrow(err);
end
error(err.identifier, '%s', functionMessage(name, regexprep(err.message, '^fitEngine: ', '')));
end
