// invPowCreep under the fuzzer (compensatormodels.hpp).
#include "compensatormodels.hpp"

namespace {

fuzz::Expectation expect(const fuzz::Call &call)
{
    // Keep this false equal to the one given to powCreepCompensatorNames, so model and argument
    // names agree.
    return fuzz::expectPowCreepCompensator(call, false);
}

const fuzz::Module kModule = {"invPowCreep", fuzz::powCreepCompensatorNames(false), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
