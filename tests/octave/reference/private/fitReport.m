function report = fitReport(y, output, used, atBound)
%FITREPORT  The fields of a fit's report that every fit shares: the model
%   output over the record, the residual over the samples used, and the
%   names of the parameters held at a bound (a cell row).
residual = y(used) - output(used);
report.output = output;
report.residualRms = sqrt(mean(residual .^ 2));
report.residualMax = max(abs(residual));
report.samples = used;
report.boundActive = ~isempty(atBound);
report.atBound = atBound;
end
