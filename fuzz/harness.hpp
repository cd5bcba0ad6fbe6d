// What every fuzz target shares: the fuzzer's bytes decoded into a call of
// the module's gateway through the stand-in runtime, and the checks made on
// every call against the module's model of its documented behaviour. A
// call that breaks a check is printed and aborts, which the fuzzer records
// as a crash together with the input.
#ifndef TOOLBOX_FUZZ_HARNESS_HPP
#define TOOLBOX_FUZZ_HARNESS_HPP

#include "mxhost.h"
#include "signatures.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// The toolbox's error identifiers, as the documentation lists them.
// Kept apart from the gateways' own on purpose: an independent check of them.
constexpr const char *kCallCountId = "MyToolbox:sim:nrhs";
constexpr const char *kCountId = "MyToolbox:arg:count";
constexpr const char *kTypeId = "MyToolbox:arg:type";
constexpr const char *kLengthId = "MyToolbox:arg:length";
constexpr const char *kSizeId = "MyToolbox:arg:size";
constexpr const char *kShapeId = "MyToolbox:arg:shape";
constexpr const char *kValueId = "MyToolbox:arg:value";

// The call as the gateway sees it.
struct Call {
    int nlhs, nrhs;
    const mxArray *const *args;
};

// A fault of a call that the gateway may report: the identifier and the
// argument position (1-based) its message names, or 0 when it names none.
struct Fault {
    const char *identifier;
    int argument;
};

struct Shape {
    uint64_t rows, cols;
};
// A result dimension that the call's data decide rather than its sizes
// (a fit's chosen structure): any count is taken.
constexpr uint64_t kAnyCount = ~uint64_t(0);

// What the documentation says of a call. With faults, the call raises one
// of them and changes no argument. Without, it returns `results` in the
// first slots, every element written and the further slots left empty,
// and changes no argument except the first writtenElements elements of the
// argument at position `written` (0-based; -1 for none).
struct Expectation {
    std::vector<Fault> faults;
    std::vector<Shape> results;
    int written = -1;
    uint64_t writtenElements = 0;
    bool tooCostly = false; // a valid call too slow for the fuzzer, left out
};

struct Module {
    const char *name;
    std::vector<const char *> names; // one per argument position of a valid call
    Expectation (*expect)(const Call &);
    // What the call runs: the module's gateway, or a sequence of its calls
    // that acts as one.
    void (*gateway)(int, mxArray *[], int, const mxArray *[]) = mexFunction;
};

// The names of a signature's arguments, as a Module lists them.
template <int Count>
std::vector<const char *> namesOf(const signature::Arguments<Count> &list)
{
    return {list.names, list.names + Count};
}

// Decodes one input into a call, makes it, and checks the outcome.
void run(const Module &module, const uint8_t *data, size_t size);
// The same for one of several modules, chosen by the input's first byte.
void runOneOf(const Module *modules, size_t count, const uint8_t *data, size_t size);

// The documented reading of arguments, for the models: each rule records
// the fault it finds in the expectation.
class Rules {
public:
    Rules(const Call &call, Expectation &expectation) : call_(call), e_(expectation) {}

    // A scalar argument: real, non-empty, numeric, logical or char; its
    // first element.
    double scalar(int position);
    // A count argument: a scalar from above -1 up to below 2^64, truncated
    // toward zero.
    uint64_t count(int position);
    // An array argument is a real, full double array.
    bool array(int position);
    // An array argument, if of the right kind, holds at least this many
    // elements.
    void atLeast(int position, unsigned __int128 needed);
    // Input limits: two scalars, neither NaN, the lower not above the
    // upper.
    void limits(int lower, int upper);
    // A result of this size, if its rows, columns and elements stay within
    // 2^48 - 1, MATLAB's largest array.
    void result(uint64_t rows, uint64_t cols);
    // What a compensator returns: the 1-by-N inputs, and with two results
    // the new state, of the state argument's shape, leaving every argument
    // as it was; with one result the state argument is changed in place,
    // in its first stateLength elements once N >= 1.
    void compensatorResult(uint64_t N, int statePosition, uint64_t stateLength);

    // A fault naming the argument at position (0-based), or none.
    void fault(const char *identifier, int position) { e_.faults.push_back({identifier, position + 1}); }
    void sizeFault() { e_.faults.push_back({kSizeId, 0}); }
    bool clean() const { return e_.faults.empty(); }
    const mxArray *arg(int position) const { return call_.args[position]; }

private:
    const Call &call_;
    Expectation &e_;
    bool scalarKind(int position);
};

// A hysteresis module takes exactly `inputs` arguments and gives from
// minResults to maxResults results; anything else is the one fault of the
// call.
bool callCountsFault(const Call &call, int inputs, int minResults, int maxResults, Expectation &e);

} // namespace fuzz

// Each fuzz target's entry point: one call of the module per input.
#define TOOLBOX_FUZZ_TARGET(module)                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                            \
    {                                                                                                                  \
        fuzz::run(module, data, size);                                                                                 \
        return 0;                                                                                                      \
    }

#endif
