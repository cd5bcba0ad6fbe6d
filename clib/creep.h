/* creep.h: creeptoolbox's models and compensators for real-time
 * controllers, one sample at a time, from C (C99) or C++.
 *
 * Two models of a piezo stage or a similar actuator, each with a
 * feed-forward compensator (the input that makes the model produce a
 * desired output, sample by sample) and a simulator (the model's output for
 * an input, sample by sample), computed by the same kernels as the toolbox's
 * MEX modules invLogCreep, invLogCreepLimited, simLogCreep (log-creep) and
 * invPowCreep, invPowCreepLimited, simPowCreep (power-creep), to the bit.
 *
 * Memory: the caller owns every object. A *_memory call says how many bytes
 * a model's compensator or simulator needs; the *_init call validates the
 * model once, sets up the object in that memory (any block aligned for
 * double: a double array, static or on the stack, or malloc's memory) and
 * copies the parameters into it, so the model's arrays may go afterwards.
 * The library allocates nothing and keeps nothing outside the objects: no
 * global or static state, so objects on different threads are independent
 * and every call is reentrant. An object holds no pointers: copied byte for
 * byte into another aligned block of the same size (a checkpoint), the copy
 * is an object of its own.
 *
 * Errors: every call returns a creep_status; on an error it has changed
 * nothing (no object, output or state is written). Bad parameters, NULL
 * pointers and memory that is too small or misaligned are refused, never
 * followed by a crash; an object pointer that does not point to an object
 * set up by the matching *_init call is refused when its tag does not match
 * (arbitrary memory may match by chance: pass only objects).
 *
 * Cost per sample, worst case and independent of the data: O(nPlay +
 * nDec*nCreep) for the log-creep model, O(nPlay) for the power-creep model;
 * a block of n samples costs n times that plus one pass over its inputs.
 * Every loop runs over the counts alone; a step does only the step, the
 * decade rates and the drift factor being formed at set-up. pow is called:
 *   - log-creep: never. The rate of decade d is 1/(10^d*tau), and 10^d for
 *     d = 0 ... 22 is an exact double, which the library takes from a
 *     table; models have at most CREEP_MAX_DECADES decades.
 *   - power-creep: nPlay times per sample, pow(base, p) with 0 <= base <= 1
 *     (within rounding), in the compensator and in the simulator alike.
 * On x86-64 the set-up call picks the fastest code path of the processor
 * (SSE2 or AVX2) and keeps it in the object; every path gives the same bits.
 *
 * Bits: every operation is a separate IEEE double operation in a fixed
 * order, built without contraction to fused multiply-add, so the results
 * are the same on every platform, except for the values of pow in the
 * power-creep model, which are the platform math library's (the toolbox's
 * README.md, "The C library", says where they differ).
 *
 * Units are the caller's: inputs u (e.g. volts), outputs y (e.g.
 * micrometres), time in seconds or any other unit shared by dt and tau. */
#ifndef CREEP_H
#define CREEP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum creep_status {
    CREEP_OK = 0,
    CREEP_ERROR_NULL_POINTER, /* a pointer the call needs is NULL */
    CREEP_ERROR_COUNT,        /* nDec above CREEP_MAX_DECADES, a state of
                                  2^31 doubles or more, or a size that does
                                  not fit size_t */
    CREEP_ERROR_MEMORY,       /* memory smaller than the *_memory call says,
                                  or not aligned for double */
    CREEP_ERROR_OBJECT,       /* not an object of this kind set up by *_init */
    CREEP_ERROR_TIME,         /* dt or tau not finite and positive, or
                                  1/tau infinite */
    CREEP_ERROR_UNSTABLE,     /* log-creep: dt/tau >= 2, where the explicit
                                  creep step of decade 0 diverges */
    CREEP_ERROR_THRESHOLD,    /* a threshold r or dead zone a NaN, infinite
                                  or negative; power-creep: a zero r */
    CREEP_ERROR_WEIGHT,       /* w[0] not finite and positive, another
                                  weight NaN, infinite or negative, a
                                  creep weight c NaN or infinite, or the
                                  offset NaN or infinite */
    CREEP_ERROR_DRIFT,        /* power-creep: b or p not finite, p < 0,
                                  p = 1, a drift factor b/(p - 1) below 0, or
                                  dt*b/(p - 1) infinite */
    CREEP_ERROR_STATE,        /* a state value NaN or infinite */
    CREEP_ERROR_INPUT,        /* an input u or desired output y NaN or
                                  infinite */
    CREEP_ERROR_LIMITS        /* an input limit NaN, or uMin > uMax */
} creep_status;

/* A short English text for a status, never NULL. */
const char *creep_status_text(creep_status status);

#define CREEP_MAX_DECADES 23

/* The log-creep model: nPlay play operators (backlash, threshold r[i]) and
 * nDec decades of nCreep creep elements (first-order lags with a dead zone
 * of half-width a[k]; decade d relaxes with the time constant 10^d*tau),
 * all driven by the input u, stepped by the explicit Euler method every dt.
 * Its output for the input u is
 *     y = (w[0]*u + sum_i w[i+1]*z[i]) + sum_k c[k]*(sum_d x[d][k]),
 * z being the play states after the play update with u and x the creep
 * states before the sample's step.
 *
 * State (M = nPlay + nDec*nCreep doubles, as in the toolbox): the play
 * states z[0 ... nPlay-1], then creep element k of decade d at position
 * nPlay + d*nCreep + k.
 *
 * Valid models: dt and tau finite and > 0 with dt/tau < 2 (tau is read only
 * when nDec >= 1 and nCreep >= 1); r[i] and a[k] finite and >= 0; w[0]
 * finite and > 0, w[1 ...] finite and >= 0 (so that the compensator's
 * one-pass inverse has a positive denominator); c[k] finite; nDec at most
 * CREEP_MAX_DECADES; M below 2^31. r is read when nPlay >= 1, a and c when
 * nCreep >= 1, w always (nPlay + 1 elements). The field names are those of
 * the model that fitLogCreep returns. */
typedef struct creep_log_model {
    size_t nPlay;    /* play operators */
    size_t nDec;     /* decades of creep elements */
    size_t nCreep;   /* creep elements per decade */
    const double *r; /* nPlay play thresholds */
    const double *a; /* nCreep dead-zone half-widths, shared by the decades */
    const double *w; /* nPlay + 1 weights: the linear gain, then one per play operator */
    const double *c; /* nCreep creep weights, shared by the decades */
    double tau;      /* time constant of decade 0 */
    double dt;       /* sample time */
    double offset;   /* output offset (the sensor's reading at the model's
                        rest): the output is offset + y above, and the
                        compensator takes desired outputs so measured;
                        0 (as an initializer that leaves it out gives) for
                        none */
} creep_log_model;

/* The power-creep model: nPlay play operators with thresholds r[k], all
 * driven by the input u, whose states then drift toward u by one explicit
 * Euler step dt of dz/dt = c*sgn(u - z)*(|u - z|/r)^p with the drift factor
 * c = b/(p - 1). Its output for the input u is y = w[0]*u + sum_k
 * w[k+1]*z[k], z being the play states after the play update with u, before
 * the drift.
 *
 * State: nPlay doubles, z[k] the state of operator k.
 *
 * Valid models: dt finite and > 0; r[k] finite and > 0; w as for the
 * log-creep model; b and p finite, p >= 0, p != 1, c = b/(p - 1) >= 0 (a
 * drift toward the input, or none) and dt*c finite; nPlay below 2^31. r is
 * read when nPlay >= 1, w always. The field names are those of the model
 * that fitPowCreep returns. */
typedef struct creep_pow_model {
    size_t nPlay;    /* play operators */
    const double *r; /* nPlay play thresholds */
    const double *w; /* nPlay + 1 weights: the linear gain, then one per play operator */
    double b;        /* creep coefficient */
    double p;        /* creep exponent */
    double dt;       /* sample time */
    double offset;   /* output offset, as for the log-creep model */
} creep_pow_model;

/* Objects in the caller's memory. */
typedef struct creep_compensator creep_compensator;
typedef struct creep_simulator creep_simulator;

/* Set-up. *_memory validates the model and writes the bytes its object
 * needs into *bytes. *_init validates the model again, checks the memory
 * (at least that many bytes, aligned for double), sets up the object there
 * with the initial state (M doubles, finite; NULL: all zero, the model at
 * rest) and writes its address, which is memory, into *object. */
creep_status creep_log_compensator_memory(const creep_log_model *model, size_t *bytes);
creep_status creep_log_compensator_init(void *memory, size_t bytes, const creep_log_model *model, const double *state,
                                        creep_compensator **object);
creep_status creep_pow_compensator_memory(const creep_pow_model *model, size_t *bytes);
creep_status creep_pow_compensator_init(void *memory, size_t bytes, const creep_pow_model *model, const double *state,
                                        creep_compensator **object);
creep_status creep_log_simulator_memory(const creep_log_model *model, size_t *bytes);
creep_status creep_log_simulator_init(void *memory, size_t bytes, const creep_log_model *model, const double *state,
                                      creep_simulator **object);
creep_status creep_pow_simulator_memory(const creep_pow_model *model, size_t *bytes);
creep_status creep_pow_simulator_init(void *memory, size_t bytes, const creep_pow_model *model, const double *state,
                                      creep_simulator **object);

/* Compensation: for each desired output y, the input u that makes the model
 * produce y from its present state (found in one pass: exact whenever the
 * input moves the play operators the way its first guess did, as it does
 * for the weights fitLogCreep and fitPowCreep give), then one step of the
 * model with that input. As invLogCreep and invPowCreep: the n-sample block
 * gives the same bits as n single samples. y must be finite; u receives the
 * input (for a block, n of them; y and u may be the same array, and both
 * may be NULL when n is 0). */
creep_status creep_compensate(creep_compensator *compensator, double y, double *u);
creep_status creep_compensate_block(creep_compensator *compensator, size_t n, const double *y, double *u);

/* The same within the actuator's input range [uMin, uMax], as
 * invLogCreepLimited and invPowCreepLimited: each input is clamped to the
 * range before it is returned and drives the model, so that the model
 * follows the input the actuator gets (should an input come out NaN, the
 * safe input, 0 clamped into the range, takes its place). Either limit may
 * be infinite; neither may be NaN, and uMin <= uMax. Where the range is
 * never reached the results are those of creep_compensate, to the bit. */
creep_status creep_compensate_within(creep_compensator *compensator, double uMin, double uMax, double y, double *u);
creep_status creep_compensate_block_within(creep_compensator *compensator, double uMin, double uMax, size_t n,
                                           const double *y, double *u);

/* Simulation: for each input u (finite), the model output y, then one step
 * of the model, as simLogCreep and simPowCreep step it. y may be NULL (the
 * model is only advanced); u and y may be the same array, and u may be NULL
 * when n is 0. For a block, states, if not NULL, receives M
 * doubles per sample: column j (at states + j*M) holds the state the output
 * for u[j] is formed from, which is column j of simLogCreep's or
 * simPowCreep's result for the same inputs from the same state (log-creep:
 * the play states after u[j] and the creep states before the step;
 * power-creep: the play outputs for u[j], before the drift). */
creep_status creep_simulate(creep_simulator *simulator, double u, double *y);
creep_status creep_simulate_block(creep_simulator *simulator, size_t n, const double *u, double *y, double *states);

/* The state: reset to a given state (M doubles, finite; NULL: all zero), or
 * copy the present one out (M doubles; NULL will do when M is 0). The layout is the same for the
 * compensator and the simulator of a model, and the same as the toolbox's
 * modules use, so a state may pass between them (for example the last
 * column of a simLogCreep run after a known input history). */
creep_status creep_compensator_reset(creep_compensator *compensator, const double *state);
creep_status creep_compensator_state(const creep_compensator *compensator, double *state);
creep_status creep_simulator_reset(creep_simulator *simulator, const double *state);
creep_status creep_simulator_state(const creep_simulator *simulator, double *state);

#ifdef __cplusplus
}
#endif

#endif
