function requireArgumentCount(name, count, least, most)
%REQUIREARGUMENTCOUNT  Raises MyToolbox:sim:nrhs unless the function NAME
%   was called with LEAST to MOST inputs (COUNT, its nargin; MOST Inf for
%   no bound), its message led by NAME in Octave as a module's is.
if count >= least && count <= most
    return
end
if least == most
    text = sprintf('%s required; got %d.', inputs(least), count);
elseif count < least
    text = sprintf('At least %s required; got %d.', inputs(least), count);
else
    text = sprintf('At most %s allowed; got %d.', inputs(most), count);
end
error('MyToolbox:sim:nrhs', '%s', functionMessage(name, text));
end

function text = inputs(n)
text = sprintf('%d inputs', n);
if n == 1
    text = '1 input';
end
end
