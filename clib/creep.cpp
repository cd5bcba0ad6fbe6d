// The C library's calls (creep.h) over the toolbox's kernels: set-up
// validates a model once and lays out its object in the caller's memory;
// every later call checks its object and arguments and runs a kernel on the
// path that set-up found. Built without exceptions and RTTI, it uses
// nothing of the C++ runtime, so that C programs link it with the C
// compiler alone.
#include "creep.h"

#include "inputlimits.hpp"
#include "logcreep.hpp"
#include "powcreep.hpp"
#include "simd.hpp"

#include <stdint.h>

namespace {

// The kinds of object, each tagged at its start.
enum : uint32_t {
    // objectOf accepts a handle only if its tag is one of the two for its role, so a simulator
    // passed as a compensator is refused. Log and power objects of one role share a handle type,
    // and the tag alone picks the kernel.
    kLogCompensator = 0x4C43524C, // "LRCL" in memory on little-endian hosts
    kPowCompensator = 0x5043524C,
    kLogSimulator = 0x4C53524C,
    kPowSimulator = 0x5053524C,
};

// The header of an object; its arrays follow it, each at an offset counted
// in doubles from the object's start, so that a byte-for-byte copy of the
// object is an object too.
struct Object {
    uint32_t tag;
    uint32_t path;                                // simd::Path, found at set-up
    count_t nPlay, nDec, nCreep;                  // nDec is 0 when nCreep is: such decades hold nothing
    // Equals nPlay + nDec*nCreep, or just nPlay for a power-creep object.
    count_t M;                                    // state length
    count_t doubles;                              // the object's size in doubles, header included
    double dt, tau;                               // log-creep
    double p, drift, step;                        // power-creep: p, c = b/(p - 1) and dt*c
    // Has to agree with the state and weights at all times: setState forms it anew whenever the
    // state is replaced, and the compensator kernel gets a pointer to it together with the state.
    double playSum;                               // power-creep compensator: the play sum of the state
    double offset;                                // the output offset
    // An array that a kind of object lacks keeps offset 0, which is the header itself, so an
    // offset may be used only under the tags whose layout sets it.
    count_t r, w, a, c, rates, aRow, qRow, state; // offsets of the arrays

    double *at(count_t offset) { return reinterpret_cast<double *>(this) + offset; }
    const double *at(count_t offset) const { return reinterpret_cast<const double *>(this) + offset; }
};

// Rounded up so that the first array starts past the header's last byte: a header of 196 bytes
// with 8-byte doubles would take (196 + 7)/8 = 25 doubles, that is 200 bytes.
constexpr count_t kHeaderDoubles = (sizeof(Object) + sizeof(double) - 1) / sizeof(double);

// States, and so every count, stay below 2^31, as in the modules.
constexpr uint64_t kIndexLimit = uint64_t(1) << 31;

// False for NaN and infinities.
inline bool finite(double x)
{
    // For a finite x the difference is exactly 0; infinity minus infinity and any NaN give NaN,
    // which compares unequal to 0. The test needs IEEE semantics, so a build with fast-math
    // options would break it.
    return x - x == 0.0;
}

bool allFinite(const double *x, count_t n)
{
    // With n = 0 nothing is read and the answer is true, so callers may pass NULL for an empty
    // array.
    for (count_t i = 0; i < n; ++i)
        if (!finite(x[i])) return false;
    return true;
}

bool allFiniteAtLeast(const double *x, count_t n, bool positive)
{
    // positive demands x > 0, otherwise 0 is allowed too.
    for (count_t i = 0; i < n; ++i)
        if (!finite(x[i]) || !(positive ? x[i] > 0.0 : x[i] >= 0.0)) return false;
    return true;
}

// w[0] finite and > 0, every other weight finite and >= 0.
bool validWeights(const double *w, count_t nPlay)
{
    // w has nPlay + 1 elements: the linear gain, tested strictly, then nPlay play weights that may
    // be 0.
    return finite(w[0]) && w[0] > 0.0 && allFiniteAtLeast(w + 1, nPlay, false);
}

// The order matters: pointers are checked before they are followed, and counts before the loops
// that run over them.
creep_status checkLogModel(const creep_log_model *m)
{
    if (!m) return CREEP_ERROR_NULL_POINTER;
    // w is always needed, since w[0] exists even without operators; r, a and c may be NULL when
    // their counts are 0.
    if (!m->w || (m->nPlay != 0 && !m->r) || (m->nCreep != 0 && (!m->a || !m->c))) return CREEP_ERROR_NULL_POINTER;
    // Bounding each count first keeps the product on the next line far from wrapping: 23 decades
    // times less than 2^31 elements stays below 2^36.
    if (m->nDec > CREEP_MAX_DECADES || m->nPlay >= kIndexLimit || m->nCreep >= kIndexLimit) return CREEP_ERROR_COUNT;
    // The casts matter where size_t has 32 bits, since there the product could wrap to a small
    // number and pass.
    if (uint64_t(m->nPlay) + uint64_t(m->nDec) * uint64_t(m->nCreep) >= kIndexLimit) return CREEP_ERROR_COUNT;
    if (!finite(m->dt) || !(m->dt > 0.0)) return CREEP_ERROR_TIME;
    // tau has a meaning only if there is a creep element, so a model without any may leave it
    // unset.
    if (m->nDec != 0 && m->nCreep != 0) {
        // A tiny tau can be positive and finite while its rate is not: 1/1e-310 overflows to
        // infinity.
        if (!finite(m->tau) || !(m->tau > 0.0) || !finite(logcreep::decadeRate(0, m->tau))) return CREEP_ERROR_TIME;
        // An explicit Euler step multiplies the distance from rest by 1 - dt/tau, which shrinks it
        // only below a ratio of 2: at 2.5 the factor is -1.5 and the error grows. Decade 0 is the
        // fastest, so when it passes the slower decades do too.
        if (!(m->dt / m->tau < 2.0)) return CREEP_ERROR_UNSTABLE;
    }
    if (!allFiniteAtLeast(m->r, m->nPlay, false) || !allFiniteAtLeast(m->a, m->nCreep, false))
        return CREEP_ERROR_THRESHOLD;
    // Creep weights need only be finite; unlike the play weights they may be negative.
    if (!validWeights(m->w, m->nPlay) || !allFinite(m->c, m->nCreep) || !finite(m->offset)) return CREEP_ERROR_WEIGHT;
    return CREEP_OK;
}

creep_status checkPowModel(const creep_pow_model *m)
{
    if (!m) return CREEP_ERROR_NULL_POINTER;
    if (!m->w || (m->nPlay != 0 && !m->r)) return CREEP_ERROR_NULL_POINTER;
    if (m->nPlay >= kIndexLimit) return CREEP_ERROR_COUNT;
    if (!finite(m->dt) || !(m->dt > 0.0)) return CREEP_ERROR_TIME;
    // Strictly positive here, unlike in the log-creep model, because the drift law divides by r.
    if (!allFiniteAtLeast(m->r, m->nPlay, true)) return CREEP_ERROR_THRESHOLD;
    if (!validWeights(m->w, m->nPlay) || !finite(m->offset)) return CREEP_ERROR_WEIGHT;
    // p = 1 is refused before the division by p - 1 below.
    if (!finite(m->b) || !finite(m->p) || !(m->p >= 0.0) || m->p == 1.0) return CREEP_ERROR_DRIFT;
    // The sign of b has to match that of p - 1: b = 0.02 with p = 1.5 gives 0.04, and so does b =
    // -0.02 with p = 0.5, but b = 0.02 with p = 0.5 gives -0.04, a drift away from the input, and
    // is refused.
    const double drift = m->b / (m->p - 1.0);
    // The product is tested as well, since two finite factors can still overflow.
    if (!finite(drift) || !(drift >= 0.0) || !finite(m->dt * drift)) return CREEP_ERROR_DRIFT;
    return CREEP_OK;
}

// Lays out the arrays of an object from its start, in this order.
class Arrays {
public:
    // Returns where the array starts and moves the end past it. The running sum has 64 bits, so
    // arrays of fewer than 2^31 doubles or so cannot wrap it.
    count_t take(uint64_t n)
    {
        const uint64_t at = next_;
        next_ += n;
        return count_t(at);
    }
    // The object's size in doubles, if its bytes fit size_t.
    bool size(count_t *doubles) const
    {
        // Where size_t has 32 bits the limit is 536870911 doubles; a larger layout becomes
        // CREEP_ERROR_COUNT, and the offsets taken for it are not used.
        if (next_ > SIZE_MAX / sizeof(double)) return false;
        *doubles = count_t(next_);
        return true;
    }

private:
    uint64_t next_ = kHeaderDoubles;
};

// Fills only the header *o, which the callers keep as a local, so the same function serves the
// size query and the set-up without touching the caller's memory.
creep_status layoutLog(const creep_log_model *m, uint32_t tag, Object *o)
{
    const creep_status status = checkLogModel(m);
    if (status != CREEP_OK) return status;
    *o = Object();
    o->tag = tag;
    o->nPlay = m->nPlay;
    // Becomes 0 when there are no creep elements, so that later products and loops over decades
    // are empty.
    o->nDec = logcreep::creepDecades(m->nDec, m->nCreep);
    o->nCreep = m->nCreep;
    o->M = o->nPlay + o->nDec * o->nCreep;
    o->dt = m->dt;
    o->tau = m->tau;
    o->offset = m->offset;
    Arrays arrays;
    o->r = arrays.take(o->nPlay);
    o->w = arrays.take(uint64_t(o->nPlay) + 1);
    o->c = arrays.take(o->nCreep);
    // The two kinds keep different constants. With 3 decades of 4 elements the compensator stores
    // 4 dead zones and 3 rates, 7 doubles, while the simulator stores two rows with one entry per
    // creep state, 24 doubles.
    if (tag == kLogCompensator) {
        o->a = arrays.take(o->nCreep);
        o->rates = arrays.take(o->nDec);
    } else {
        o->aRow = arrays.take(o->M - o->nPlay);
        o->qRow = arrays.take(o->M - o->nPlay);
    }
    o->state = arrays.take(o->M);
    return arrays.size(&o->doubles) ? CREEP_OK : CREEP_ERROR_COUNT;
}

// b itself is not stored: the compensator kernel takes the drift factor and dt, the simulator
// kernel their product.
creep_status layoutPow(const creep_pow_model *m, uint32_t tag, Object *o)
{
    const creep_status status = checkPowModel(m);
    if (status != CREEP_OK) return status;
    *o = Object();
    o->tag = tag;
    o->nPlay = o->M = m->nPlay;
    o->dt = m->dt;
    o->offset = m->offset;
    o->p = m->p;
    o->drift = m->b / (m->p - 1.0);
    o->step = m->dt * o->drift;
    Arrays arrays;
    o->r = arrays.take(o->nPlay);
    o->w = arrays.take(uint64_t(o->nPlay) + 1);
    o->state = arrays.take(o->M);
    return arrays.size(&o->doubles) ? CREEP_OK : CREEP_ERROR_COUNT;
}

// The layout call that yields the status also fills o. Both are arguments of one call, which works
// because o is bound by reference and read only in the body, after that call has finished. A model
// error is reported ahead of a NULL bytes, and *bytes is written only on success.
creep_status memoryOf(creep_status layout, const Object &o, size_t *bytes)
{
    if (layout != CREEP_OK) return layout;
    if (!bytes) return CREEP_ERROR_NULL_POINTER;
    *bytes = size_t(o.doubles) * sizeof(double);
    return CREEP_OK;
}

void copy(double *to, const double *from, count_t n)
{
    for (count_t i = 0; i < n; ++i) to[i] = from[i];
}

// The state of a pow compensator changes its play sum too.
void setState(Object *o, const double *state)
{
    double *z = o->at(o->state);
    if (state)
        copy(z, state, o->M);
    else
        for (count_t i = 0; i < o->M; ++i) z[i] = 0.0;
    // Reads the weights from the object, so these have to be in place before the first call.
    if (o->tag == kPowCompensator) o->playSum = powcreep::playSum(o->at(o->w), z, o->nPlay);
}

// Places the object laid out in `layout` into memory with its parameters,
// what set-up derives from them, and the initial state.
creep_status setUp(creep_status status, Object layout, void *memory, size_t bytes, const double *r, const double *w,
                   const double *a, const double *c, const double *state, void **object)
{
    // Comes first because r, w, a and c are NULL when the model was, and the layout is then not
    // filled.
    if (status != CREEP_OK) return status;
    if (!memory || !object) return CREEP_ERROR_NULL_POINTER;
    // The size is compared in whole doubles, rounded down: a layout of 100 doubles refuses 799
    // bytes, since 799/8 is 99.
    if (uintptr_t(memory) % alignof(Object) != 0 || bytes / sizeof(double) < size_t(layout.doubles))
        return CREEP_ERROR_MEMORY;
    // The last check that can fail; everything after it writes to the memory, so an error leaves
    // it as it was.
    if (state && !allFinite(state, layout.M)) return CREEP_ERROR_STATE;

    layout.path = uint32_t(simd::detectPath());
    // The header goes in first, because the copies below find their places through its offsets.
    Object *o = static_cast<Object *>(memory);
    *o = layout;
    copy(o->at(o->r), r, o->nPlay);
    copy(o->at(o->w), w, o->nPlay + 1);
    // Power-creep objects have no c array and are given a NULL c, so the copy has to stay behind
    // this test.
    if (o->tag == kLogCompensator || o->tag == kLogSimulator) copy(o->at(o->c), c, o->nCreep);
    if (o->tag == kLogCompensator) {
        copy(o->at(o->a), a, o->nCreep);
        // One rate per decade, formed once here so that no sample has to: tau = 0.1 gives 10, 1,
        // 0.1 and so on.
        for (count_t d = 0; d < o->nDec; ++d) o->at(o->rates)[d] = logcreep::decadeRate(d, o->tau);
    }
    // Reads the caller's a directly, as a simulator object keeps only the rows derived from it.
    // Without creep states there are no rows to fill.
    if (o->tag == kLogSimulator && o->M != o->nPlay)
        logcreep::simulatorRowConstants(0, o->M - o->nPlay, o->nCreep, a, o->tau, o->dt, o->at(o->aRow),
                                        o->at(o->qRow));
    // Has to follow the copy of w, from which a power-creep compensator's play sum is formed.
    setState(o, state);
    *object = memory;
    return CREEP_OK;
}

// The object behind a caller's pointer, if it carries one of the two tags.
template <class Handle>
creep_status objectOf(Handle *handle, uint32_t tag1, uint32_t tag2, Object **o)
{
    if (!handle) return CREEP_ERROR_NULL_POINTER;
    // Tested before the tag is read, since reading through a misaligned pointer is undefined.
    if (uintptr_t(handle) % alignof(Object) != 0) return CREEP_ERROR_OBJECT;
    // Drops const so that one function serves every handle type; stateOf, the caller with a const
    // handle, must therefore only read through the result.
    Object *object = reinterpret_cast<Object *>(const_cast<void *>(static_cast<const void *>(handle)));
    if (object->tag != tag1 && object->tag != tag2) return CREEP_ERROR_OBJECT;
    *o = object;
    return CREEP_OK;
}

// Every check, including the pass over all of y, precedes the first kernel call, so a bad last
// sample leaves u and the state unchanged.
creep_status compensate(creep_compensator *handle, const InputLimits &limits, size_t n, const double *y, double *u)
{
    Object *o;
    const creep_status status = objectOf(handle, kLogCompensator, kPowCompensator, &o);
    if (status != CREEP_OK) return status;
    if (n != 0 && (!y || !u)) return CREEP_ERROR_NULL_POINTER;
    // A NaN differs from itself, which the first two tests use. Equal limits pass and pin the
    // input to one value; inactive limits are not looked at.
    if (limits.active &&
        (limits.lower != limits.lower || limits.upper != limits.upper || !(limits.lower <= limits.upper)))
        return CREEP_ERROR_LIMITS;
    if (!allFinite(y, n)) return CREEP_ERROR_INPUT;
    const simd::Path path = simd::Path(o->path);
    // The model's desired output is y - offset; with an offset, sample by
    // sample (a block gives the bits of single samples), since y may be
    // the caller's u.
    const auto run = [&](count_t count, const double *target, double *out) {
        if (o->tag == kLogCompensator)
            simd::runOn<logcreep::Compensator>(path, count, o->dt, o->at(o->r), o->at(o->a), o->at(o->w), o->at(o->c),
                                               o->nDec, logcreep::DecadeRates{o->at(o->rates), o->nDec, o->tau},
                                               o->nPlay, o->nCreep, o->at(o->state), target, out, limits);
        else
            simd::runOn<powcreep::Compensator>(path, count, o->dt, o->at(o->r), o->at(o->w), o->drift, o->p, o->nPlay,
                                               o->at(o->state), target, out, limits, &o->playSum);
    };
    // Without an offset the whole block goes to the kernel in one call, with no copy of y.
    if (o->offset == 0.0) {
        run(count_t(n), y, u);
    } else {
        for (size_t i = 0; i < n; ++i) {
            // The sample is read into a local before u[i] is written: with an offset of 0.5, y =
            // 3.0 asks the model for 2.5. Each run continues from the state that the previous one
            // left.
            const double target = y[i] - o->offset;
            run(1, &target, u + i);
        }
    }
    return CREEP_OK;
}

template <class Handle>
creep_status reset(Handle *handle, uint32_t tag1, uint32_t tag2, const double *state)
{
    Object *o;
    const creep_status status = objectOf(handle, tag1, tag2, &o);
    if (status != CREEP_OK) return status;
    // Checked in full before setState writes, so a refused state leaves the old one intact. NULL
    // is valid and means all zero.
    if (state && !allFinite(state, o->M)) return CREEP_ERROR_STATE;
    setState(o, state);
    return CREEP_OK;
}

template <class Handle>
creep_status stateOf(const Handle *handle, uint32_t tag1, uint32_t tag2, double *state)
{
    Object *o;
    const creep_status status = objectOf(handle, tag1, tag2, &o);
    if (status != CREEP_OK) return status;
    // A model without operators or creep elements has M = 0 and copies nothing, so NULL is
    // accepted then.
    if (!state && o->M != 0) return CREEP_ERROR_NULL_POINTER;
    copy(state, o->at(o->state), o->M);
    return CREEP_OK;
}

} // namespace

extern "C" {

const char *creep_status_text(creep_status status)
{
    switch (status) {
    case CREEP_OK: return "no error";
    case CREEP_ERROR_NULL_POINTER: return "a pointer the call needs is NULL";
    case CREEP_ERROR_COUNT: return "a count or size beyond what the library supports";
    case CREEP_ERROR_MEMORY: return "the memory is too small or not aligned for double";
    case CREEP_ERROR_OBJECT: return "not an object of this kind set up by the library";
    case CREEP_ERROR_TIME: return "dt or tau is not finite and positive";
    case CREEP_ERROR_UNSTABLE: return "dt/tau is 2 or more: the creep step diverges";
    case CREEP_ERROR_THRESHOLD: return "a threshold or dead zone is NaN, infinite or out of its range";
    case CREEP_ERROR_WEIGHT: return "a weight is NaN, infinite or out of its range";
    case CREEP_ERROR_DRIFT: return "the drift parameters b and p are out of their range";
    case CREEP_ERROR_STATE: return "a state value is NaN or infinite";
    case CREEP_ERROR_INPUT: return "an input or desired output is NaN or infinite";
    case CREEP_ERROR_LIMITS: return "an input limit is NaN, or uMin exceeds uMax";
    }
    // Reached for a value outside the enumeration, so the result is never NULL.
    return "unknown status";
}

creep_status creep_log_compensator_memory(const creep_log_model *model, size_t *bytes)
{
    Object o;
    return memoryOf(layoutLog(model, kLogCompensator, &o), o, bytes);
}

creep_status creep_log_simulator_memory(const creep_log_model *model, size_t *bytes)
{
    Object o;
    return memoryOf(layoutLog(model, kLogSimulator, &o), o, bytes);
}

creep_status creep_pow_compensator_memory(const creep_pow_model *model, size_t *bytes)
{
    Object o;
    return memoryOf(layoutPow(model, kPowCompensator, &o), o, bytes);
}

creep_status creep_pow_simulator_memory(const creep_pow_model *model, size_t *bytes)
{
    Object o;
    return memoryOf(layoutPow(model, kPowSimulator, &o), o, bytes);
}

creep_status creep_log_compensator_init(void *memory, size_t bytes, const creep_log_model *model, const double *state,
                                        creep_compensator **object)
{
    Object o;
    // The layout is formed again from the model, and the memory is measured against this result,
    // so a model whose counts grew after the *_memory call is refused rather than written past the
    // end.
    const creep_status status = layoutLog(model, kLogCompensator, &o);
    return setUp(status, o, memory, bytes, model ? model->r : nullptr, model ? model->w : nullptr,
                 model ? model->a : nullptr, model ? model->c : nullptr, state, reinterpret_cast<void **>(object));
}

creep_status creep_log_simulator_init(void *memory, size_t bytes, const creep_log_model *model, const double *state,
                                      creep_simulator **object)
{
    Object o;
    const creep_status status = layoutLog(model, kLogSimulator, &o);
    return setUp(status, o, memory, bytes, model ? model->r : nullptr, model ? model->w : nullptr,
                 model ? model->a : nullptr, model ? model->c : nullptr, state, reinterpret_cast<void **>(object));
}

creep_status creep_pow_compensator_init(void *memory, size_t bytes, const creep_pow_model *model, const double *state,
                                        creep_compensator **object)
{
    Object o;
    const creep_status status = layoutPow(model, kPowCompensator, &o);
    // The two NULLs stand for a and c, which setUp reads only under the log-creep tags.
    return setUp(status, o, memory, bytes, model ? model->r : nullptr, model ? model->w : nullptr, nullptr, nullptr,
                 state, reinterpret_cast<void **>(object));
}

creep_status creep_pow_simulator_init(void *memory, size_t bytes, const creep_pow_model *model, const double *state,
                                      creep_simulator **object)
{
    Object o;
    const creep_status status = layoutPow(model, kPowSimulator, &o);
    return setUp(status, o, memory, bytes, model ? model->r : nullptr, model ? model->w : nullptr, nullptr, nullptr,
                 state, reinterpret_cast<void **>(object));
}

creep_status creep_compensate(creep_compensator *compensator, double y, double *u)
{
    // One sample is a block of one; y is this call's own copy, so its address stays valid
    // throughout and u cannot overlap it.
    return compensate(compensator, InputLimits::none(), 1, &y, u);
}

creep_status creep_compensate_block(creep_compensator *compensator, size_t n, const double *y, double *u)
{
    return compensate(compensator, InputLimits::none(), n, y, u);
}

creep_status creep_compensate_within(creep_compensator *compensator, double uMin, double uMax, double y, double *u)
{
    return compensate(compensator, InputLimits::within(uMin, uMax), 1, &y, u);
}

creep_status creep_compensate_block_within(creep_compensator *compensator, double uMin, double uMax, size_t n,
                                           const double *y, double *u)
{
    return compensate(compensator, InputLimits::within(uMin, uMax), n, y, u);
}

creep_status creep_simulate_block(creep_simulator *simulator, size_t n, const double *u, double *y, double *states)
{
    Object *o;
    const creep_status status = objectOf(simulator, kLogSimulator, kPowSimulator, &o);
    if (status != CREEP_OK) return status;
    if (n != 0 && !u) return CREEP_ERROR_NULL_POINTER;
    // Guards the size of the states output, n*M doubles, by dividing so that the test itself
    // cannot overflow. The test of M comes first to avoid a division by 0.
    if (states && o->M != 0 && n > SIZE_MAX / sizeof(double) / o->M) return CREEP_ERROR_COUNT;
    // The whole input is checked before the first step, so a bad value late in the block does not
    // leave the model half advanced.
    if (!allFinite(u, n)) return CREEP_ERROR_INPUT;
    const simd::Path path = simd::Path(o->path);
    if (o->tag == kLogSimulator)
        simd::runOn<logcreep::SimulatorSteps>(path, count_t(n), u, o->at(o->state), states, y, o->at(o->w), o->at(o->c),
                                              o->nDec, o->nPlay, o->nCreep, o->at(o->r), o->at(o->aRow),
                                              o->at(o->qRow));
    else
        simd::runOn<powcreep::SimulatorSteps>(path, count_t(n), u, o->at(o->state), states, y, o->at(o->w), o->nPlay,
                                              o->at(o->r), o->p, o->step);
    // The kernels give the model's output without the offset, which is added afterwards to y
    // alone; the recorded states do not contain it.
    if (y && o->offset != 0.0)
        for (size_t i = 0; i < n; ++i) y[i] = y[i] + o->offset;
    return CREEP_OK;
}

creep_status creep_simulate(creep_simulator *simulator, double u, double *y)
{
    // NULL for states: only the output is wanted, and the object itself carries the state to the
    // next call.
    return creep_simulate_block(simulator, 1, &u, y, nullptr);
}

creep_status creep_compensator_reset(creep_compensator *compensator, const double *state)
{
    return reset(compensator, kLogCompensator, kPowCompensator, state);
}

creep_status creep_simulator_reset(creep_simulator *simulator, const double *state)
{
    return reset(simulator, kLogSimulator, kPowSimulator, state);
}

creep_status creep_compensator_state(const creep_compensator *compensator, double *state)
{
    return stateOf(compensator, kLogCompensator, kPowCompensator, state);
}

creep_status creep_simulator_state(const creep_simulator *simulator, double *state)
{
    return stateOf(simulator, kLogSimulator, kPowSimulator, state);
}

} // extern "C"
