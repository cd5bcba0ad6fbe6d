// The wrong argument and result counts that every hysteresis gateway
// refuses, for the module tests and the differential cases alike.
#ifndef TOOLBOX_TESTS_CALLCOUNTS_HPP
#define TOOLBOX_TESTS_CALLCOUNTS_HPP

#include <vector>

struct CallCounts {
    int nrhs, nlhs;
};

// One argument too few or too many, none at all, one result fewer than
// minResults or one more than maxResults, and both counts wrong at once
// (the argument count is reported then).
inline std::vector<CallCounts> wrongCallCounts(int requiredInputs, int minResults, int maxResults)
{
    return {{requiredInputs - 1, minResults},    {requiredInputs + 1, minResults}, {0, minResults},
            {requiredInputs, minResults - 1},    {requiredInputs, maxResults + 1}, {requiredInputs - 1, minResults - 1},
            {requiredInputs + 1, maxResults + 1}};
}

#endif
