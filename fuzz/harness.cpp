#include "harness.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace fuzz {

namespace {

// Reads the fuzzer's bytes front to back; past the end every byte is 0.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_, pos_ = 0;
};

constexpr uint64_t kMaxDimension = (uint64_t(1) << 48) - 1;
// The bits of a NaN that negating or quieting it leaves alone.
constexpr uint64_t kNaNPayload = ~((uint64_t(1) << 63) | (uint64_t(1) << 51));
// Arrays stay small so that every call is quick (a grid of nine moving
// dimensions needs 512 vertex rows); shapes with a zero dimension may be
// huge.
constexpr size_t kMaxElements = 512;
// A valid call may still ask for a huge result (simplexInterp with no
// dimensions and a 0-by-P X); such calls are left out.
constexpr uint64_t kMaxResultElements = uint64_t(1) << 20;

uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Whether a NaN could read as the unwritten marker once a module negates
// or quiets it.
bool isUnwrittenMarker(double x)
{
    return std::isnan(x) && (bitsOf(x) & kNaNPayload) == (MXHOST_UNWRITTEN_BITS & kNaNPayload);
}

// Values that meet the gateways' and kernels' edges: signed zeros, NaN,
// infinities, subnormals, the largest doubles, fractions that truncate,
// and the ends of the 32-bit, 48-bit and 64-bit count ranges.
const double kSpecialValues[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    -0.5,
    2.9,
    -0.7,
    0.1,
    -0.1,
    1e-3,
    1e3,
    NAN,
    -NAN,
    INFINITY,
    -INFINITY,
    std::numeric_limits<double>::min(),
    -std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() / 3,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e308,
    -1e308,
    1e-308,
    1e300,
    -1e300,
    1e99,
    1e19,
    -1e19,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    4294967296.0,
    281474976710655.0,
    281474976710656.0,
    9007199254740992.0,
    9007199254740994.0,
    9223372036854775808.0,
    18446744073709549568.0,
    18446744073709551616.0,
    36893488147419103232.0,
    16777216.0,
    65535.0,
    65536.0,
    -1.0000000000000002,
    0.99999999999999989,
    1.0000000000000002,
    1.0 / 3,
    -0.9999999999999999,
    3.0,
    4.0,
    5.0,
    7.0,
    10.0,
    100.0,
    -2.0,
    -3.0,
    1e-300,
    6.5,
    0.25,
    0.75,
    1.5,
};
constexpr size_t kSpecialCount = sizeof kSpecialValues / sizeof kSpecialValues[0];

// One element: small integers for counts, the special values, a fine grid
// of moderate values, or any double at all.
double decodeValue(Reader &in)
{
    const uint8_t v = in.byte();
    if (v < 48) return v;
    if (v < 112) return kSpecialValues[(v - 48) % kSpecialCount];
    if (v < 128) {
        const uint8_t high = in.byte(), low = in.byte();
        return double(int16_t(uint16_t(high << 8 | low))) / 256.0;
    }
    if (v < 136) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in.byte();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return isUnwrittenMarker(x) ? NAN : x;
    }
    return (v - 136) / 8.0 - 5.0;
}

constexpr size_t kHugeDimensions[] = {
    1000, 2147483647, 2147483648, 4294967296, 281474976710655, 281474976710656, 9223372036854775808ull, SIZE_MAX,
};

// Scalars most often, rows and columns up to 63 elements, matrices up to
// 16-by-16, long rows and columns of 64 to 512 elements, and empty shapes
// with one huge dimension.
Shape decodeShape(Reader &in)
{
    const uint8_t s = in.byte();
    if (s < 64) return {1, 1};
    if (s < 128) return {1, uint64_t(s - 64)};
    if (s < 192) return {uint64_t(s - 128), 1};
    if (s < 232) {
        const uint64_t rows = in.byte() % 17, cols = in.byte() % 17;
        return {rows, cols};
    }
    if (s < 240) {
        const uint64_t length = uint64_t(64) << ((s - 232) & 3);
        return s & 4 ? Shape{1, length} : Shape{length, 1};
    }
    const uint64_t huge = kHugeDimensions[((s - 240) >> 1) % 8];
    return s & 1 ? Shape{huge, 0} : Shape{0, huge};
}

struct ArrayDeleter {
    void operator()(mxArray *a) const { mxhostDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// The decoded call: its arrays and the argument list, in which one array
// may stand at several positions.
struct DecodedCall {
    int nlhs = 1, nrhs = 0;
    std::vector<Array> arrays;
    std::unique_ptr<const mxArray *[]> args;
    std::vector<int> aliasOf;         // per position: an earlier position passing the same array, or -1
    std::vector<mxhostClass> classes; // per position
};

// Each argument: a kind byte (a real double most often; the same array as
// an earlier argument; or any class, complex or sparse), a shape and the
// elements.
DecodedCall decode(Reader &in, int inputs)
{
    DecodedCall c;
    const uint8_t counts = in.byte(), results = in.byte();
    c.nrhs = counts < 224 ? inputs : (counts - 224) % 15;
    c.nlhs = results < 224 ? 1 : (results - 224) % 4;
    // Exactly nrhs slots, so that a read past them is an overflow.
    c.args.reset(new const mxArray *[size_t(c.nrhs)]);
    for (int i = 0; i < c.nrhs; ++i) {
        const uint8_t kind = in.byte();
        if (kind >= 160 && kind < 176 && i > 0) {
            const int earlier = (kind - 160) % i;
            c.args[i] = c.args[earlier];
            c.aliasOf.push_back(c.aliasOf[earlier] >= 0 ? c.aliasOf[earlier] : earlier);
            c.classes.push_back(c.classes[earlier]);
            continue;
        }
        mxhostClass cls = MXHOST_DOUBLE;
        mxComplexity complexity = mxREAL;
        bool sparse = false;
        if (kind >= 176) {
            const int k = kind - 176;
            cls = mxhostClass(k % MXHOST_CLASS_COUNT);
            complexity = (k / MXHOST_CLASS_COUNT) & 1 ? mxCOMPLEX : mxREAL;
            sparse = (k / MXHOST_CLASS_COUNT) & 2;
        }
        Shape shape = decodeShape(in);
        if (shape.rows != 0 && shape.cols > kMaxElements / shape.rows) shape.cols = kMaxElements / shape.rows;
        Array a(mxhostCreateArray(cls, complexity, sparse, size_t(shape.rows), size_t(shape.cols)));
        if (!a) abort();
        const size_t elements = mxGetNumberOfElements(a.get());
        for (size_t k = 0; k < elements; ++k) {
            const double re = decodeValue(in);
            const double im = complexity == mxCOMPLEX ? decodeValue(in) : 0.0;
            mxhostSetElement(a.get(), k, re, im);
        }
        c.args[i] = a.get();
        c.arrays.push_back(std::move(a));
        c.aliasOf.push_back(-1);
        c.classes.push_back(cls);
    }
    return c;
}

std::vector<uint8_t> storageOf(const mxArray *a)
{
    const void *real, *imag;
    const size_t bytes = mxhostStorage(a, &real, &imag);
    std::vector<uint8_t> s(imag ? 2 * bytes : bytes);
    if (bytes) std::memcpy(s.data(), real, bytes);
    if (bytes && imag) std::memcpy(s.data() + bytes, imag, bytes);
    return s;
}

const char *const kClassNames[] = {"double", "single", "int32",   "int8", "uint8", "int16",  "uint16",         "uint32",
                                   "int64",  "uint64", "logical", "char", "cell",  "struct", "function_handle"};
static_assert(sizeof kClassNames / sizeof kClassNames[0] == MXHOST_CLASS_COUNT, "one name per class");

// Prints the call, the expectation and what happened.
void describe(const Module &m, const DecodedCall &c, const Expectation &e, const std::string &what,
              const mxhostError *error)
{
    std::fprintf(stderr, "\n%s: %s\ncall with nlhs %d, nrhs %d:\n", m.name, what.c_str(), c.nlhs, c.nrhs);
    for (int i = 0; i < c.nrhs; ++i) {
        const mxArray *a = c.args[i];
        std::fprintf(stderr, "  %d (%s): ", i + 1, i < int(m.names.size()) ? m.names[i] : "-");
        if (c.aliasOf[i] >= 0) {
            std::fprintf(stderr, "the array of argument %d\n", c.aliasOf[i] + 1);
            continue;
        }
        std::fprintf(stderr, "%s%s%s %zu-by-%zu", kClassNames[c.classes[i]], mxIsComplex(a) ? " complex" : "",
                     mxIsSparse(a) ? " sparse" : "", mxGetM(a), mxGetN(a));
        if (mxIsDouble(a) && !mxIsComplex(a)) {
            const size_t n = mxGetNumberOfElements(a);
            for (size_t k = 0; k < n && k < 16; ++k) std::fprintf(stderr, " %.17g", mxGetPr(a)[k]);
        } else if (mxGetNumberOfElements(a) > 0 && (mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a))) {
            std::fprintf(stderr, " first %.17g", mxGetScalar(a));
        }
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "expected:");
    for (const Fault &f : e.faults) std::fprintf(stderr, " %s at %d;", f.identifier, f.argument);
    for (const Shape &s : e.results)
        std::fprintf(stderr, " a %llu-by-%llu result;", (unsigned long long)s.rows, (unsigned long long)s.cols);
    if (e.written >= 0)
        std::fprintf(stderr, " argument %d written in its first %llu elements", e.written + 1,
                     (unsigned long long)e.writtenElements);
    std::fprintf(stderr, "\n");
    if (error) std::fprintf(stderr, "raised %s: %s\n", error->identifier, error->message);
}

[[noreturn]] void fail(const Module &m, const DecodedCall &c, const Expectation &e, const std::string &what,
                       const mxhostError *error)
{
    describe(m, c, e, what, error);
    abort();
}

// The argument position a message names ("Argument 3 (r) ..."), checked
// against the module's names; 0 when it names none, -1 when it names one
// wrongly.
int namedArgument(const Module &m, const char *message)
{
    int position = 0, consumed = 0;
    if (std::sscanf(message, "Argument %d (%n", &position, &consumed) != 1 || consumed == 0) return 0;
    if (position < 1 || position > int(m.names.size())) return -1;
    const std::string name = m.names[position - 1];
    return std::strncmp(message + consumed, (name + ")").c_str(), name.size() + 1) == 0 ? position : -1;
}

} // namespace

void run(const Module &m, const uint8_t *data, size_t size)
{
    Reader in(data, size);
    const DecodedCall c = decode(in, int(m.names.size()));
    const Expectation e = m.expect(Call{c.nlhs, c.nrhs, c.args.get()});
    if (e.faults.empty() && e.tooCostly) return;
    for (const Shape &r : e.results)
        if (e.faults.empty() && r.rows != kAnyCount && r.cols != kAnyCount &&
            (unsigned __int128)r.rows * r.cols > kMaxResultElements)
            return;

    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < c.nrhs; ++i) before.push_back(storageOf(c.args[i]));

    // MATLAB passes at least one result slot.
    const int slots = c.nlhs > 0 ? c.nlhs : 1;
    std::unique_ptr<mxArray *[]> plhs(new mxArray *[size_t(slots)]);
    const size_t mallocs = mxhostMallocCount(), frees = mxhostFreeCount(), leaked = mxhostLeakedBlocks();
    mxhostError error;
    const bool raised = mxhostCall(m.gateway, c.nlhs, plhs.get(), c.nrhs, c.args.get(), &error) != 0;
    std::vector<Array> results;
    for (int k = 0; k < slots; ++k) results.emplace_back(plhs[k]);
    // Replaying inputs with TOOLBOX_FUZZ_TRACE set shows each call.
    static const bool trace = std::getenv("TOOLBOX_FUZZ_TRACE") != nullptr;
    if (trace) describe(m, c, e, raised ? "raised" : "returned", raised ? &error : nullptr);

    if (mxhostLeakedBlocks() != leaked || mxhostMallocCount() - mallocs != mxhostFreeCount() - frees)
        fail(m, c, e, "an mxMalloc block was not freed", raised ? &error : nullptr);

    if (raised) {
        if (e.faults.empty()) fail(m, c, e, "a valid call raised an error", &error);
        const int named = namedArgument(m, error.message);
        bool matches = false;
        for (const Fault &f : e.faults)
            matches |= std::strcmp(f.identifier, error.identifier) == 0 && f.argument == named;
        if (!matches) fail(m, c, e, "the error is none of the call's faults", &error);
        for (int i = 0; i < c.nrhs; ++i)
            if (storageOf(c.args[i]) != before[i])
                fail(m, c, e, "an argument changed although the call failed", &error);
        return;
    }

    if (!e.faults.empty()) fail(m, c, e, "a faulty call raised no error", nullptr);
    for (int k = 0; k < slots; ++k) {
        const mxArray *r = results[k].get();
        if (k >= int(e.results.size())) {
            if (r) fail(m, c, e, "a result slot beyond the documented results was written", nullptr);
            continue;
        }
        if (!r || !mxIsDouble(r) || mxIsComplex(r) || mxIsSparse(r))
            fail(m, c, e, "result " + std::to_string(k + 1) + " is missing or not a real double array", nullptr);
        if ((e.results[k].rows != kAnyCount && mxGetM(r) != e.results[k].rows) ||
            (e.results[k].cols != kAnyCount && mxGetN(r) != e.results[k].cols))
            fail(m, c, e,
                 "result " + std::to_string(k + 1) + " is " + std::to_string(mxGetM(r)) + "-by-" +
                     std::to_string(mxGetN(r)),
                 nullptr);
        const double *values = mxGetPr(r);
        for (size_t i = 0; i < mxGetNumberOfElements(r); ++i)
            if (bitsOf(values[i]) == MXHOST_UNWRITTEN_BITS)
                fail(m, c, e,
                     "element " + std::to_string(i + 1) + " of result " + std::to_string(k + 1) + " was not written",
                     nullptr);
    }

    const mxArray *written = e.written >= 0 ? c.args[e.written] : nullptr;
    for (int i = 0; i < c.nrhs; ++i) {
        std::vector<uint8_t> after = storageOf(c.args[i]);
        if (c.args[i] == written) {
            // Only the first writtenElements doubles may differ.
            const size_t free = size_t(e.writtenElements) * sizeof(double);
            if (after.size() != before[i].size() || after.size() < free)
                fail(m, c, e, "the written argument changed its size", nullptr);
            if (free) std::memcpy(after.data(), before[i].data(), free);
        }
        if (after != before[i])
            fail(m, c, e, "argument " + std::to_string(i + 1) + " changed beyond what the call may write", nullptr);
    }
}

void runOneOf(const Module *modules, size_t count, const uint8_t *data, size_t size)
{
    if (size == 0) return;
    run(modules[data[0] % count], data + 1, size - 1);
}

bool callCountsFault(const Call &call, int inputs, int minResults, int maxResults, Expectation &e)
{
    if (call.nrhs == inputs && call.nlhs >= minResults && call.nlhs <= maxResults) return false;
    e.faults.push_back({kCallCountId, 0});
    return true;
}

bool Rules::scalarKind(int position)
{
    const mxArray *a = arg(position);
    const bool readable = (mxIsNumeric(a) || mxIsLogical(a) || mxIsChar(a)) && !mxIsComplex(a) && !mxIsSparse(a) &&
                          mxGetNumberOfElements(a) > 0;
    if (!readable) fault(kTypeId, position);
    return readable;
}

double Rules::scalar(int position)
{
    return scalarKind(position) ? mxGetScalar(arg(position)) : 0.0;
}

uint64_t Rules::count(int position)
{
    if (!scalarKind(position)) return 0;
    const double v = mxGetScalar(arg(position));
    if (!(v > -1.0 && v < 18446744073709551616.0)) {
        fault(kCountId, position);
        return 0;
    }
    return uint64_t(v);
}

bool Rules::array(int position)
{
    const mxArray *a = arg(position);
    const bool ok = mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
    if (!ok) fault(kTypeId, position);
    return ok;
}

void Rules::atLeast(int position, unsigned __int128 needed)
{
    const mxArray *a = arg(position);
    if (mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) < needed)
        fault(kLengthId, position);
}

void Rules::limits(int lower, int upper)
{
    const bool lowRead = scalarKind(lower), highRead = scalarKind(upper);
    const double low = lowRead ? mxGetScalar(arg(lower)) : 0.0, high = highRead ? mxGetScalar(arg(upper)) : 0.0;
    if (lowRead && std::isnan(low)) fault(kValueId, lower);
    if (highRead && std::isnan(high)) fault(kValueId, upper);
    if (lowRead && highRead && low > high) fault(kValueId, lower);
}

void Rules::result(uint64_t rows, uint64_t cols)
{
    if (rows == kAnyCount || cols == kAnyCount)
        e_.results.push_back({rows, cols});
    else if (rows > kMaxDimension || cols > kMaxDimension || (unsigned __int128)rows * cols > kMaxDimension)
        sizeFault();
    else
        e_.results.push_back({rows, cols});
}

void Rules::compensatorResult(uint64_t N, int statePosition, uint64_t stateLength)
{
    result(1, N);
    if (call_.nlhs == 2) {
        // The host made the state argument, so a copy of its shape fits.
        e_.results.push_back({mxGetM(arg(statePosition)), mxGetN(arg(statePosition))});
        return;
    }
    e_.written = statePosition;
    e_.writtenElements = N >= 1 ? stateLength : 0;
}

} // namespace fuzz
