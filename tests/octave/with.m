function args = with(args, position, value)
%WITH  The cell array of arguments ARGS with element POSITION
%   replaced by VALUE: one faulty argument in an otherwise valid call.
args{position} = value;
end
