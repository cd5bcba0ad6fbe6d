function text = countText(n, noun)
%COUNTTEXT  N and NOUN in the singular for one, else in the plural ('s').
text = sprintf('%d %ss', n, noun);
if n == 1
    text = sprintf('1 %s', noun);
end
end
