// invLogCreepLimited under the fuzzer (compensatormodels.hpp).
#include "compensatormodels.hpp"

namespace {

fuzz::Expectation expect(const fuzz::Call &call)
{
    return fuzz::expectLogCreepCompensator(call, true);
}

// The flag must match the one expect passes, because names holds one entry per argument position
// of a valid call.
const fuzz::Module kModule = {"invLogCreepLimited", fuzz::logCreepCompensatorNames(true), expect};

} // namespace

TOOLBOX_FUZZ_TARGET(kModule)
