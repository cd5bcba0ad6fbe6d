function message = functionMessage(name, text)
%FUNCTIONMESSAGE  An error message of the function NAME: in Octave led by
%   the name, as Octave leads a module's; in MATLAB, which names the
%   function with the error itself, TEXT alone.
message = text;
if exist('OCTAVE_VERSION', 'builtin')
    message = [name ': ' text];
end
end
