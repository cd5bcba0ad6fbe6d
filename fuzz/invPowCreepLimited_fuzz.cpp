// invPowCreepLimited under the fuzzer (compensatormodels.hpp).
#include "compensatormodels.hpp"

namespace {

fuzz::Expectation expect(const fuzz::Call &call)
{
    return fuzz::expectPowCreepCompensator(call, true);
}

const fuzz::Module kModule = {"invPowCreepLimited", fuzz::powCreepCompensatorNames(true), expect};

} // namespace

// This defines the extern "C" function LLVMFuzzerTestOneInput, so a fuzzer binary can link only
// one such target.
TOOLBOX_FUZZ_TARGET(kModule)
