function toolboxError(identifier, template, varargin)
%TOOLBOXERROR  Raise the error IDENTIFIER with the message TEMPLATE, formatted
%   with the further arguments as sprintf formats, if any. In Octave the
%   message is led by the name of the toolbox function that was called (the
%   first caller outside private/), as Octave leads a module's message.
text = template;
if ~isempty(varargin)
    text = sprintf(template, varargin{:});
end
name = '';
for frame = dbstack('-completenames')'
    [folder, file] = fileparts(frame.file);
    [~, folderName] = fileparts(folder);
    if ~strcmp(folderName, 'private')
        name = file;
        break
    end
end
if ~isempty(name)
    text = functionMessage(name, text);
end
error(identifier, '%s', text);
end
