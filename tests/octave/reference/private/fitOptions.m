function options = fitOptions(args, names, firstPosition)
%FITOPTIONS  Name-value pairs ARGS (the arguments from position
%   FIRSTPOSITION on) as a struct with one field per given name. NAMES lists
%   the names allowed; an unknown or missing name raises MyToolbox:fit:option.
%   Every value must be a real double array (a logical one is taken as
%   double).
options = struct();
if mod(numel(args), 2) ~= 0
    error('MyToolbox:fit:option', ['Options must come in name-value pairs after ' ...
        'argument %d; got %d arguments there.'], firstPosition - 1, numel(args));
end
for k = 1:2:numel(args)
    name = args{k};
    if isa(name, 'string')
        name = char(name);
    end
    if ~ischar(name) || ~any(strcmp(name, names))
        if ischar(name)
            got = ['''' name ''''];
        else
            got = describeValue(name);
        end
        error('MyToolbox:fit:option', 'Argument %d must be an option name, one of %s; got %s.', ...
            firstPosition + k - 1, strjoin(names, ', '), got);
    end
    value = args{k + 1};
    if islogical(value)
        value = double(value);
    end
    checkDouble(value, sprintf('Option ''%s''', name));
    options.(name) = value;
end
end
