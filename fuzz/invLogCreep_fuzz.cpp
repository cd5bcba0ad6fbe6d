// invLogCreep under the fuzzer (compensatormodels.hpp).
#include "compensatormodels.hpp"

namespace {

fuzz::Expectation expect(const fuzz::Call &call)
{
    return fuzz::expectLogCreepCompensator(call, false);
}

// No gateway is named here, so the field's default, mexFunction, is what each decoded input calls.
const fuzz::Module kModule = {"invLogCreep", fuzz::logCreepCompensatorNames(false), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
