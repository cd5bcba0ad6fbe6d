function report = fitReport(output, residualRms, residualMax, used, atBound)
%FITREPORT  The fields of a fit's report that every fit shares: the model
%   output over the record, the RMS and largest magnitude of the residual
%   over the samples used, those samples, and the names of the parameters
%   held at a bound (a cell row).
report.output = output;
report.residualRms = residualRms;
report.residualMax = residualMax;
report.samples = used;
report.boundActive = ~isempty(atBound);
report.atBound = atBound;
end
