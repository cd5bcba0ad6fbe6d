/* The C library through its C interface, built and linked as a C program
 * with the C compiler alone: the models' worked examples, every refusal
 * with its status and without any change, and on seeded random models the
 * same bits one sample per call as in blocks, after a reset and in a byte
 * copy of an object. Prints every failure and "N passed, M failed". */
#include "creep.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Exercises the creep library's compensators and simulators and counts the outcome of each check
   in these two counters, which decide the exit code. Fixed examples run first, then tables that
   change one entry of a valid model, then refused calls on live objects, then random models drawn
   from a fixed seed. Objects are built in two shared static buffers, so a set-up in a buffer ends
   the life of the object that was there, and results must be read out before the next set-up. The
   random tests run two objects on the same data and compare outputs and states bit for bit. */
static int passed, failed;

/* A failure is counted and printed but does not stop the run, so later checks still execute and
   must tolerate an earlier one having failed. */
static void check(int ok, const char *what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

static void checkStatus(creep_status got, creep_status expected, const char *what)
{
    /* The text is composed before the outcome is known, on success too. snprintf cuts a longer
       message at 255 characters, so a long label costs text but cannot overrun the buffer. */
    char text[256];
    snprintf(text, sizeof text, "%s: status %d (%s), expected %d (%s)", what, (int)got, creep_status_text(got),
             (int)expected, creep_status_text(expected));
    check(got == expected, text);
}

/* Stricter than == on doubles: 0.0 and -0.0 count as different, and two NaNs with the same bits
   count as equal. An empty comparison succeeds, which models without any state rely on. */
static int sameBits(const double *a, const double *b, size_t n)
{
    return n == 0 || memcmp(a, b, n * sizeof(double)) == 0;
}

/* Memory for objects: doubles, so aligned for them. */
#define MEMORY_DOUBLES 4096
/* Each buffer is 4096 * 8 = 32768 bytes. Tests that need two live objects at once put one in each;
   those that need one reuse memoryA. */
static double memoryA[MEMORY_DOUBLES], memoryB[MEMORY_DOUBLES];

/* ---- worked examples ---- */

static void workedExamples(void)
{
    /* One play operator (r = 1) and one creep element (a = 0.1), dt = 0.5,
     * tau = 2, from rest, driven by 3: the play state moves to 2 and the
     * creep state to 0.725 (q = 0.25, dead-zone value 2.9). */
    const double r[] = {1.0}, a[] = {0.1}, w[] = {1.0, 1.0}, c[] = {1.0};
    /* The initialiser gives the counts of play operators, decades and creep elements per decade,
       then r, a, w, c, tau, dt and the offset. w has one entry more than r, because w[0] is the
       linear gain. */
    const creep_log_model model = {1, 1, 1, r, a, w, c, 2.0, 0.5, 0.0};
    creep_simulator *simulator;
    checkStatus(creep_log_simulator_init(memoryA, sizeof memoryA, &model, NULL, &simulator), CREEP_OK,
                "log simulator set-up");
    double u = 3.0, y, states[2], state[2];
    checkStatus(creep_simulate_block(simulator, 1, &u, &y, states), CREEP_OK, "log simulation");
    creep_simulator_state(simulator, state);
    /* The recorded states mix two moments: the play state is the one after its update, the creep
       state the one before its step. The object itself then holds the stepped value, 0 + 0.25 * (3
       - 0.1) = 0.725. */
    check(states[0] == 2.0 && states[1] == 0.0 && state[0] == 2.0 && state[1] == 0.725,
          "log simulator: states [2, 0] with the output, [2, 0.725] after the step");
    /* The output is w[0] * u + w[1] * play state + offset = 3 + 2 + 0. The creep element adds
       nothing yet, since its state before the step is 0. */
    check(y == (1.0 * 3.0 + 2.0) + 0.0, "log simulator: output 5");

    /* One play operator without creep, w = [1, 1]: y = 3 twice gives the
     * inputs 2 and 2 (the second time u - z = r exactly counts as pushed)
     * and leaves the state 1. */
    const creep_log_model play = {1, 0, 0, r, NULL, w, NULL, 1.0, 0.1, 0.0};
    /* The compensator is built in memoryA over the simulator above, whose pointer must not be used
       again until the next simulator set-up assigns it. */
    creep_compensator *compensator;
    checkStatus(creep_log_compensator_init(memoryA, sizeof memoryA, &play, NULL, &compensator), CREEP_OK,
                "log compensator set-up");
    const double desired[] = {3.0, 3.0};
    double inputs[2];
    checkStatus(creep_compensate_block(compensator, 2, desired, inputs), CREEP_OK, "log compensation");
    creep_compensator_state(compensator, state);
    /* From state 0 the solution of u + z = 3 with z = u - 1 is u = 2, z = 1. The second sample
       starts from z = 1, where u = 2 already gives 3, so nothing moves. */
    check(inputs[0] == 2.0 && inputs[1] == 2.0 && state[0] == 1.0, "log compensator: inputs [2, 2], state [1]");

    /* The same within [0, 1.5]: the input is clamped and drives the state. */
    creep_compensator_reset(compensator, NULL);
    /* The reset before this call matters: the unlimited input would be 2, is cut to 1.5, and
       pushes the play state from 0 to 1.5 - 1 = 0.5. From the earlier state 1 the same input would
       leave the state at 1. */
    checkStatus(creep_compensate_within(compensator, 0.0, 1.5, 3.0, &u), CREEP_OK, "limited compensation");
    creep_compensator_state(compensator, state);
    check(u == 1.5 && state[0] == 0.5, "log compensator within [0, 1.5]: input 1.5, state 0.5");

    /* Power creep: one operator (r = 1), b = 1, p = 2, dt = 10, from 0 with
     * the input 0.5 twice: the drift carries the state to 2.5, the next
     * play update pulls it back to 1.5, and the drift then to -8.5. */
    const creep_pow_model pow = {1, r, w, 1.0, 2.0, 10.0, 0.0};
    checkStatus(creep_pow_simulator_init(memoryA, sizeof memoryA, &pow, NULL, &simulator), CREEP_OK,
                "pow simulator set-up");
    const double half[] = {0.5, 0.5};
    double outputs[2];
    checkStatus(creep_simulate_block(simulator, 2, half, outputs, states), CREEP_OK, "pow simulation");
    creep_simulator_state(simulator, state);
    /* The first drift is 10 * 0.5^2 = 2.5. The play update then limits the state to u + r = 1.5,
       so u - z = -1 and the drift is -10, giving 1.5 - 10 = -8.5. The second output, 0.5 + 1.5,
       uses the play state before that last drift. */
    check(states[0] == 0.0 && states[1] == 1.5 && state[0] == -8.5 && outputs[1] == 0.5 + 1.5,
          "pow simulator: play outputs 0, 1.5, then -8.5");

    /* Power creep without drift (b = 0): as the play-only compensator. */
    const creep_pow_model still = {1, r, w, 0.0, 2.0, 0.1, 0.0};
    checkStatus(creep_pow_compensator_init(memoryA, sizeof memoryA, &still, NULL, &compensator), CREEP_OK,
                "pow compensator set-up");
    checkStatus(creep_compensate_block(compensator, 2, desired, inputs), CREEP_OK, "pow compensation");
    creep_compensator_state(compensator, state);
    check(inputs[0] == 2.0 && inputs[1] == 2.0 && state[0] == 1.0, "pow compensator: inputs [2, 2], state [1]");
}

/* ---- refusals ---- */

/* A valid log-creep model of two play operators and two decades of two
 * creep elements, and a valid power-creep model of two operators, each
 * changed by one entry of the tables below. */
typedef struct {
    /* Both models point into these arrays, so a change of r or w reaches the two at once. A struct
       copied by assignment would still point into the arrays of its source. */
    double r[2], a[2], w[3], c[2];
    creep_log_model log;
    creep_pow_model pow;
} Models;

/* Fills the caller's struct in place, because the models must hold the addresses of that struct's
   own arrays. The log-creep model has 2 + 2 * 2 = 6 states, the power-creep model 2. */
static void validModels(Models *m)
{
    const double r[2] = {0.5, 1.0}, a[2] = {0.0, 0.1}, w[3] = {1.0, 0.5, 0.25}, c[2] = {0.2, 0.1};
    memcpy(m->r, r, sizeof r);
    memcpy(m->a, a, sizeof a);
    memcpy(m->w, w, sizeof w);
    memcpy(m->c, c, sizeof c);
    const creep_log_model log = {2, 2, 2, m->r, m->a, m->w, m->c, 0.05, 1e-3, 0.0};
    /* The values after w are b, p, dt and the offset. With b > 0 and p > 1 the drift is accepted,
       so a table entry that alters one of them is judged on that entry alone. */
    const creep_pow_model pow = {2, m->r, m->w, 0.02, 1.5, 1e-3, 0.0};
    m->log = log;
    m->pow = pow;
}

/* A, C, TAU and the two creep counts touch the log-creep model alone, B and P the power-creep
   model alone; the others reach both. */
enum Field { DT, TAU, N_PLAY, N_DEC, N_CREEP, R, A, W, C, B, P, OFFSET, R_NULL, A_NULL, W_NULL, C_NULL };

/* One double carries every kind of value: apply casts it to size_t for the counts, and the _NULL
   fields ignore it. The index selects an element of r, a, w or c and is ignored elsewhere. */
typedef struct {
    const char *label;
    enum Field field;
    int index;
    double value;
    creep_status expected;
} Change;

/* Expects a model fresh from validModels, since changes accumulate and nothing is restored here.
   Setting a pointer to NULL leaves the array itself intact. */
static void apply(Models *m, const Change *change)
{
    switch (change->field) {
    case DT: m->log.dt = m->pow.dt = change->value; break;
    case TAU: m->log.tau = change->value; break;
    case N_PLAY: m->log.nPlay = m->pow.nPlay = (size_t)change->value; break;
    case N_DEC: m->log.nDec = (size_t)change->value; break;
    case N_CREEP: m->log.nCreep = (size_t)change->value; break;
    case R: m->r[change->index] = change->value; break;
    case A: m->a[change->index] = change->value; break;
    case W: m->w[change->index] = change->value; break;
    case C: m->c[change->index] = change->value; break;
    case B: m->pow.b = change->value; break;
    case P: m->pow.p = change->value; break;
    case OFFSET: m->log.offset = m->pow.offset = change->value; break;
    case R_NULL: m->log.r = m->pow.r = NULL; break;
    case A_NULL: m->log.a = NULL; break;
    case W_NULL: m->log.w = m->pow.w = NULL; break;
    case C_NULL: m->log.c = NULL; break;
    }
}

/* Ratios refer to the valid dt of 1e-3: tau = 5e-4 gives exactly the refused limit 2, while
   5.000000001e-4 gives just under it and passes. The smallest subnormal tau is refused as a time,
   not as unstable, because its reciprocal overflows. The huge counts come with arrays of two or
   three entries, so they must be refused before any element is read; 2147483647 play states plus 4
   creep states exceed the state limit. */
static const Change kLogChanges[] = {
    {"dt NaN", DT, 0, NAN, CREEP_ERROR_TIME},
    {"dt infinite", DT, 0, INFINITY, CREEP_ERROR_TIME},
    {"dt zero", DT, 0, 0.0, CREEP_ERROR_TIME},
    {"dt negative", DT, 0, -1e-3, CREEP_ERROR_TIME},
    {"tau NaN", TAU, 0, NAN, CREEP_ERROR_TIME},
    {"tau zero", TAU, 0, 0.0, CREEP_ERROR_TIME},
    {"tau negative", TAU, 0, -0.05, CREEP_ERROR_TIME},
    {"tau infinite", TAU, 0, INFINITY, CREEP_ERROR_TIME},
    {"1/tau infinite", TAU, 0, 5e-324, CREEP_ERROR_TIME},
    {"dt/tau = 2", TAU, 0, 5e-4, CREEP_ERROR_UNSTABLE},
    {"dt/tau above 2", TAU, 0, 1e-4, CREEP_ERROR_UNSTABLE},
    {"dt/tau just below 2", TAU, 0, 5.000000001e-4, CREEP_OK},
    {"decades at the limit", N_DEC, 0, 23, CREEP_OK},
    {"decades beyond the limit", N_DEC, 0, 24, CREEP_ERROR_COUNT},
    {"state of 2^31 doubles or more", N_PLAY, 0, 2147483647.0, CREEP_ERROR_COUNT},
    {"nCreep of 2^31", N_CREEP, 0, 2147483648.0, CREEP_ERROR_COUNT},
    {"threshold NaN", R, 1, NAN, CREEP_ERROR_THRESHOLD},
    {"threshold infinite", R, 0, INFINITY, CREEP_ERROR_THRESHOLD},
    {"threshold negative", R, 0, -0.5, CREEP_ERROR_THRESHOLD},
    {"threshold zero", R, 0, 0.0, CREEP_OK},
    {"threshold -0", R, 0, -0.0, CREEP_OK},
    {"dead zone NaN", A, 1, NAN, CREEP_ERROR_THRESHOLD},
    {"dead zone negative", A, 0, -0.1, CREEP_ERROR_THRESHOLD},
    {"linear gain zero", W, 0, 0.0, CREEP_ERROR_WEIGHT},
    {"linear gain negative", W, 0, -1.0, CREEP_ERROR_WEIGHT},
    {"linear gain infinite", W, 0, INFINITY, CREEP_ERROR_WEIGHT},
    {"play weight NaN", W, 2, NAN, CREEP_ERROR_WEIGHT},
    {"play weight negative", W, 1, -0.5, CREEP_ERROR_WEIGHT},
    {"play weight zero", W, 1, 0.0, CREEP_OK},
    {"creep weight infinite", C, 0, -INFINITY, CREEP_ERROR_WEIGHT},
    {"creep weight negative", C, 0, -0.2, CREEP_OK},
    {"offset NaN", OFFSET, 0, NAN, CREEP_ERROR_WEIGHT},
    {"offset infinite", OFFSET, 0, -INFINITY, CREEP_ERROR_WEIGHT},
    {"offset negative", OFFSET, 0, -3.0, CREEP_OK},
    {"thresholds missing", R_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
    {"dead zones missing", A_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
    {"weights missing", W_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
    {"creep weights missing", C_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
};

/* Without creep elements tau, a and c are not read. */
static const Change kLogWithoutCreep[] = {
    {"no creep elements, tau NaN", TAU, 0, NAN, CREEP_OK},
    {"no creep elements, dead zone NaN", A, 0, NAN, CREEP_OK},
    {"no creep elements, dead zones missing", A_NULL, 0, 0, CREEP_OK},
};

/* Zero thresholds are refused here although log creep accepts them. The sign of b must agree with
   that of p - 1: with the valid b = 0.02 a p of 0.5 or 1 is refused, and with p = 1.5 a negative b
   is refused, whereas b = 0 passes. The random models draw b by the same rule. */
static const Change kPowChanges[] = {
    {"dt NaN", DT, 0, NAN, CREEP_ERROR_TIME},
    {"dt zero", DT, 0, 0.0, CREEP_ERROR_TIME},
    {"nPlay of 2^31", N_PLAY, 0, 2147483648.0, CREEP_ERROR_COUNT},
    {"threshold zero", R, 0, 0.0, CREEP_ERROR_THRESHOLD},
    {"threshold -0", R, 1, -0.0, CREEP_ERROR_THRESHOLD},
    {"threshold NaN", R, 1, NAN, CREEP_ERROR_THRESHOLD},
    {"linear gain zero", W, 0, 0.0, CREEP_ERROR_WEIGHT},
    {"play weight negative", W, 2, -1.0, CREEP_ERROR_WEIGHT},
    {"b NaN", B, 0, NAN, CREEP_ERROR_DRIFT},
    {"b infinite", B, 0, INFINITY, CREEP_ERROR_DRIFT},
    {"p NaN", P, 0, NAN, CREEP_ERROR_DRIFT},
    {"p = 1", P, 0, 1.0, CREEP_ERROR_DRIFT},
    {"p negative", P, 0, -1.0, CREEP_ERROR_DRIFT},
    {"offset NaN", OFFSET, 0, NAN, CREEP_ERROR_WEIGHT},
    {"p < 1 with b > 0: drift away from the input", P, 0, 0.5, CREEP_ERROR_DRIFT},
    {"p just above 1: a huge drift factor", P, 0, 1.0 + 2.220446049250313e-16, CREEP_OK},
    {"p = 0", P, 0, 0.0, CREEP_ERROR_DRIFT},
    {"b zero: no drift", B, 0, 0.0, CREEP_OK},
    {"b negative", B, 0, -0.02, CREEP_ERROR_DRIFT},
    {"thresholds missing", R_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
    {"weights missing", W_NULL, 0, 0, CREEP_ERROR_NULL_POINTER},
};

/* Every set-up call for the changed model gives the expected status, and
 * one refused leaves the memory and the object pointer as they were. */
/* A change of the valid models of one family (the log-creep one, without
 * creep elements where withoutCreep is set): the memory queries and the
 * set-ups give its status, and a refusal leaves *bytes, the objects and the
 * memory as they were. */
static void checkChange(const Change *change, int powerCreep, int withoutCreep)
{
    Models m;
    validModels(&m);
    /* Zero elements per decade is enough to remove the creep part; nDec stays 2, and the state
       shrinks to the two play states. */
    if (withoutCreep) m.log.nCreep = 0;
    apply(&m, change);
    const char *family = powerCreep ? "power-creep" : "log-creep";
    char what[200];
    /* An arbitrary mark that shows whether a query wrote its result. Accepted queries overwrite
       it, so it is compared only after refusals, once for both queries. */
    size_t bytes = 12345;
    snprintf(what, sizeof what, "%s, %s: compensator memory", family, change->label);
    checkStatus(powerCreep ? creep_pow_compensator_memory(&m.pow, &bytes)
                           : creep_log_compensator_memory(&m.log, &bytes),
                change->expected, what);
    snprintf(what, sizeof what, "%s, %s: simulator memory", family, change->label);
    checkStatus(powerCreep ? creep_pow_simulator_memory(&m.pow, &bytes) : creep_log_simulator_memory(&m.log, &bytes),
                change->expected, what);
    if (change->expected != CREEP_OK) {
        snprintf(what, sizeof what, "%s, %s: bytes unchanged", family, change->label);
        check(bytes == 12345, what);
    }
    /* The fill is nonzero so that a stray write of zeros would show as well. memoryB keeps the
       reference copy for the comparison at the end. */
    memset(memoryA, 0xA5, sizeof memoryA);
    memcpy(memoryB, memoryA, sizeof memoryA);
    creep_compensator *compensator = NULL;
    creep_simulator *simulator = NULL;
    snprintf(what, sizeof what, "%s, %s: compensator set-up", family, change->label);
    checkStatus(powerCreep ? creep_pow_compensator_init(memoryA, sizeof memoryA, &m.pow, NULL, &compensator)
                           : creep_log_compensator_init(memoryA, sizeof memoryA, &m.log, NULL, &compensator),
                change->expected, what);
    snprintf(what, sizeof what, "%s, %s: simulator set-up", family, change->label);
    /* Where the change is accepted, this set-up replaces the compensator just built in memoryA.
       That does no harm, as neither object is used afterwards. */
    checkStatus(powerCreep ? creep_pow_simulator_init(memoryA, sizeof memoryA, &m.pow, NULL, &simulator)
                           : creep_log_simulator_init(memoryA, sizeof memoryA, &m.log, NULL, &simulator),
                change->expected, what);
    if (change->expected != CREEP_OK) {
        snprintf(what, sizeof what, "%s, %s: nothing written", family, change->label);
        /* One comparison covers both refused set-ups: the pointers must still be NULL and the
           whole buffer unchanged, not just the bytes an object would take. */
        check(compensator == NULL && simulator == NULL && memcmp(memoryA, memoryB, sizeof memoryA) == 0, what);
    }
}

/* Refusals of the calls on objects: each changes no state, output or
 * object. */
static void checkCalls(void)
{
    Models m;
    validModels(&m);
    size_t bytes;
    /* The size is needed exactly below, where one byte less must fail. The two refused queries
       that follow must therefore leave it alone. */
    creep_log_compensator_memory(&m.log, &bytes);
    creep_compensator *compensator;
    creep_simulator *simulator;
    /* Two play states, then the four creep states of two decades with two elements each. */
    const double rest[6] = {0.5, -0.25, 0.1, 0.2, 0.3, 0.4};

    checkStatus(creep_log_compensator_memory(NULL, &bytes), CREEP_ERROR_NULL_POINTER, "memory of no model");
    checkStatus(creep_log_compensator_memory(&m.log, NULL), CREEP_ERROR_NULL_POINTER, "memory into NULL");
    checkStatus(creep_log_compensator_init(NULL, bytes, &m.log, NULL, &compensator), CREEP_ERROR_NULL_POINTER,
                "set-up in no memory");
    checkStatus(creep_log_compensator_init(memoryA, bytes, &m.log, NULL, NULL), CREEP_ERROR_NULL_POINTER,
                "set-up without an object pointer");
    checkStatus(creep_log_compensator_init(memoryA, bytes - 1, &m.log, NULL, &compensator), CREEP_ERROR_MEMORY,
                "set-up in a byte too little");
    /* Four bytes past a double-aligned address is not a multiple of 8. The buffer is far larger
       than bytes, so it is the alignment that is refused and not the room. */
    checkStatus(creep_log_compensator_init((char *)memoryA + 4, bytes, &m.log, NULL, &compensator), CREEP_ERROR_MEMORY,
                "set-up in misaligned memory");
    /* The NaN sits among the creep states, at index 3, so a check of the play states alone would
       miss it. */
    const double badState[6] = {0.5, -0.25, 0.1, NAN, 0.3, 0.4};
    checkStatus(creep_log_compensator_init(memoryA, bytes, &m.log, badState, &compensator), CREEP_ERROR_STATE,
                "set-up with a NaN state");
    /* The first set-up that succeeds, and so the first to give compensator a value; the calls
       below depend on it. */
    checkStatus(creep_log_compensator_init(memoryA, bytes, &m.log, rest, &compensator), CREEP_OK,
                "set-up in exactly the memory asked for");

    double state[6], after[6], u[3] = {7.0, 7.0, 7.0};
    /* The infinite value is in the middle on purpose: the block must examine all samples before it
       advances, or the valid first one would already have changed the state and u[0]. The 7.0 in u
       marks untouched outputs. */
    const double y[3] = {0.5, INFINITY, 0.25};
    creep_compensator_state(compensator, state);
    check(sameBits(state, rest, 6), "the initial state is the one given");
    checkStatus(creep_compensate_block(compensator, 3, y, u), CREEP_ERROR_INPUT, "an infinite desired output");
    checkStatus(creep_compensate(compensator, NAN, u), CREEP_ERROR_INPUT, "a NaN desired output");
    checkStatus(creep_compensate(compensator, 1.0, NULL), CREEP_ERROR_NULL_POINTER, "no place for the input");
    checkStatus(creep_compensate_block(compensator, 3, NULL, u), CREEP_ERROR_NULL_POINTER, "no desired outputs");
    checkStatus(creep_compensate_within(compensator, 1.0, 0.0, 1.0, u), CREEP_ERROR_LIMITS, "uMin above uMax");
    checkStatus(creep_compensate_block_within(compensator, NAN, 1.0, 1, y, u), CREEP_ERROR_LIMITS, "uMin NaN");
    checkStatus(creep_compensate_within(compensator, 0.0, NAN, 1.0, u), CREEP_ERROR_LIMITS, "uMax NaN");
    checkStatus(creep_compensator_reset(compensator, badState), CREEP_ERROR_STATE, "reset to a NaN state");
    checkStatus(creep_compensate(NULL, 1.0, u), CREEP_ERROR_NULL_POINTER, "no compensator");
    checkStatus(creep_compensator_state(compensator, NULL), CREEP_ERROR_NULL_POINTER, "state into NULL");
    /* The state is read before the next call, which succeeds and moves it on. */
    creep_compensator_state(compensator, after);
    check(sameBits(after, rest, 6) && u[0] == 7.0 && u[1] == 7.0 && u[2] == 7.0,
          "refused calls change neither the state nor the inputs");
    checkStatus(creep_compensate_within(compensator, -INFINITY, INFINITY, 1.0, u), CREEP_OK,
                "infinite limits are limits");

    /* A compensator is not a simulator, and zeroed memory is no object. */
    checkStatus(creep_simulate((creep_simulator *)compensator, 1.0, NULL), CREEP_ERROR_OBJECT,
                "a compensator as a simulator");
    /* memoryB is used so that the live compensator in memoryA is left alone. */
    memset(memoryB, 0, sizeof memoryB);
    checkStatus(creep_compensate((creep_compensator *)memoryB, 1.0, u), CREEP_ERROR_OBJECT, "zeroed memory");
    checkStatus(creep_compensate((creep_compensator *)((char *)memoryB + 4), 1.0, u), CREEP_ERROR_OBJECT,
                "a misaligned object");

    /* A simulator may need another size, so the count is asked for again. The set-up then
       overwrites the compensator in memoryA. */
    creep_log_simulator_memory(&m.log, &bytes);
    checkStatus(creep_log_simulator_init(memoryA, bytes, &m.log, NULL, &simulator), CREEP_OK, "simulator set-up");
    /* The valid first input plays the same part as in the compensator test: outputs[0] must keep
       its 7.0 although only the second input is refused. */
    const double inputs[2] = {1.0, NAN};
    double outputs[2] = {7.0, 7.0};
    checkStatus(creep_simulate_block(simulator, 2, inputs, outputs, NULL), CREEP_ERROR_INPUT, "a NaN input");
    checkStatus(creep_simulate_block(simulator, 2, NULL, outputs, NULL), CREEP_ERROR_NULL_POINTER, "no inputs");
    /* Six states of 8 bytes for each of SIZE_MAX / 8 samples exceed what size_t can count. The
       refusal must come before the inputs are read, since there are just two. */
    checkStatus(creep_simulate_block(simulator, SIZE_MAX / 8, inputs, NULL, state), CREEP_ERROR_COUNT,
                "states beyond the address space");
    checkStatus(creep_simulator_reset(simulator, badState), CREEP_ERROR_STATE, "simulator reset to a NaN state");
    checkStatus(creep_compensate((creep_compensator *)simulator, 1.0, u), CREEP_ERROR_OBJECT,
                "a simulator as a compensator");
    creep_simulator_state(simulator, after);
    /* The set-up without a state starts from zeros, so zeros in the first play state and the last
       creep state show that no refused call stepped them. */
    check(outputs[0] == 7.0 && after[0] == 0.0 && after[5] == 0.0, "refused simulations change nothing");
    checkStatus(creep_simulate(simulator, 1.0, NULL), CREEP_OK, "a step without its output");

    /* Every status has its own text. */
    for (int s = CREEP_OK; s <= CREEP_ERROR_LIMITS; ++s)
        for (int t = CREEP_OK; t < s; ++t)
            check(strcmp(creep_status_text((creep_status)s), creep_status_text((creep_status)t)) != 0,
                  "status texts differ");
}

/* ---- the same bits by sample and by block ---- */

static uint64_t seed;

/* A xorshift generator advances the seed, whose top 53 bits are divided by 2^53 to give a fraction
   in [0, 1). The seed must be nonzero, as zero maps to itself and would yield low each time. Every
   call moves the shared sequence, so an added or removed draw changes all models after it. */
static double uniform(double low, double high)
{
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return low + (high - low) * (double)(seed >> 11) / 9007199254740992.0;
}

/* A whole number from 0 to n - 1, by truncation: below(6) gives 0 to 5, and below(2) serves as a
   coin toss. Callers that want n included pass n + 1. */
static size_t below(size_t n)
{
    return (size_t)uniform(0.0, (double)n);
}

#define MAX_PLAY 40
#define MAX_CREEP 6
#define MAX_DEC 5
/* At most 40 + 5 * 6 = 70 states; the state buffers of the random tests are sized by this, so a
   larger count drawn in randomModel must raise these limits too. */
#define MAX_STATE (MAX_PLAY + MAX_DEC * MAX_CREEP)
#define SAMPLES 64

typedef struct {
    double r[MAX_PLAY], a[MAX_CREEP], w[MAX_PLAY + 1], c[MAX_CREEP];
    double state[MAX_STATE], y[SAMPLES];
    /* The number of states in use for the family drawn, which is the length the state comparisons
       take; the rest of state stays unset. */
    size_t M;
    creep_log_model log;
    creep_pow_model pow;
} RandomModel;

/* Fills the struct in place, since both models point into its arrays. Any of the counts may come
   out 0, which covers models without play operators, without creep or without any state. */
static void randomModel(RandomModel *m, int powerCreep)
{
    const size_t nPlay = below(MAX_PLAY + 1), nDec = below(MAX_DEC + 1), nCreep = below(MAX_CREEP + 1);
    /* Power creep refuses a zero threshold, hence its lower bound of 0.05; log creep may go down
       to 0. */
    for (size_t i = 0; i < nPlay; ++i) m->r[i] = uniform(powerCreep ? 0.05 : 0.0, 1.5);
    for (size_t k = 0; k < nCreep; ++k) {
        m->a[k] = uniform(0.0, 0.05);
        m->c[k] = uniform(-0.2, 0.6);
    }
    m->w[0] = uniform(0.2, 1.5);
    for (size_t i = 0; i < nPlay; ++i) m->w[i + 1] = uniform(0.0, 0.3);
    const creep_log_model log = {nPlay, nDec, nCreep, m->r, m->a, m->w, m->c, uniform(0.01, 0.2), 1e-3 * uniform(1, 30),
                                 0.0};
    const double p = uniform(0.0, 4.0);
    /* b takes the sign of p - 1, the combination the set-up accepts: p = 0.5 goes with a b of at
       most 0, p = 2 with one of at least 0. */
    const creep_pow_model pow = {nPlay, m->r, m->w, p < 1.0 ? -uniform(0, 0.1) : uniform(0, 0.1), p, 1e-3, 0.0};
    m->log = log;
    m->pow = pow;
    /* Half of the models with an output offset. */
    m->log.offset = m->pow.offset = below(2) ? uniform(-3.0, 3.0) : 0.0;
    /* For 10 play operators and 3 decades of 4 elements this is 22 for log creep and 10 for power
       creep, which keeps no separate creep states. */
    m->M = powerCreep ? nPlay : nPlay + nDec * nCreep;
    for (size_t i = 0; i < m->M; ++i) m->state[i] = uniform(-2.0, 2.0);
    for (size_t j = 0; j < SAMPLES; ++j) m->y[j] = uniform(-4.0, 4.0);
}

/* Starts from the model's random state. The size passed is that of a full buffer, so memory must
   be memoryA, memoryB or another of MEMORY_DOUBLES doubles. */
static creep_status compensatorOf(RandomModel *m, int powerCreep, double *memory, creep_compensator **object)
{
    return powerCreep ? creep_pow_compensator_init(memory, MEMORY_DOUBLES * 8, &m->pow, m->state, object)
                      : creep_log_compensator_init(memory, MEMORY_DOUBLES * 8, &m->log, m->state, object);
}

static creep_status simulatorOf(RandomModel *m, int powerCreep, double *memory, creep_simulator **object)
{
    return powerCreep ? creep_pow_simulator_init(memory, MEMORY_DOUBLES * 8, &m->pow, m->state, object)
                      : creep_log_simulator_init(memory, MEMORY_DOUBLES * 8, &m->log, m->state, object);
}

/* The offset: the compensator of a model with one takes y as the same model
 * without it takes y - offset, within limits too, and the simulator adds it
 * to that model's output. */
static void offsetAsWithout(RandomModel *m, int powerCreep, int trial)
{
    /* A shallow copy: the models in zero still read the arrays of *m, which must stay alive and
       unchanged. The two differ in the offset alone. */
    RandomModel zero = *m;
    zero.log.offset = zero.pow.offset = 0.0;
    const double offset = m->log.offset;
    creep_compensator *a, *b;
    creep_simulator *s, *t;
    double shifted[SAMPLES], withOffset[SAMPLES], without[SAMPLES], stateA[MAX_STATE], stateB[MAX_STATE];
    /* The subtraction is done here once per sample, and the bits can agree only if the compensator
       also subtracts the offset before anything else. */
    for (size_t j = 0; j < SAMPLES; ++j) shifted[j] = m->y[j] - offset;
    compensatorOf(m, powerCreep, memoryA, &a);
    compensatorOf(&zero, powerCreep, memoryB, &b);
    creep_compensate_block_within(a, -1.0, 1.0, SAMPLES, m->y, withOffset);
    creep_compensate_block_within(b, -1.0, 1.0, SAMPLES, shifted, without);
    creep_compensator_state(a, stateA);
    creep_compensator_state(b, stateB);
    char what[160];
    snprintf(what, sizeof what, "%s trial %d: the compensator with an offset %g takes y - offset",
             powerCreep ? "power-creep" : "log-creep", trial, offset);
    check(sameBits(withOffset, without, SAMPLES) && sameBits(stateA, stateB, m->M), what);
    /* The simulators take over both buffers, which is possible because the compensators' outputs
       and states have already been copied out. */
    simulatorOf(m, powerCreep, memoryA, &s);
    simulatorOf(&zero, powerCreep, memoryB, &t);
    /* Both simulators are driven by the compensators' limited inputs. withOffset and shifted are
       reused from here on for simulated outputs. */
    creep_simulate_block(s, SAMPLES, without, withOffset, NULL);
    creep_simulate_block(t, SAMPLES, without, shifted, NULL);
    /* The offset is added after the complete output without it. Adding it earlier in the sum could
       round differently and fail the comparison of bits. */
    for (size_t j = 0; j < SAMPLES; ++j) shifted[j] = shifted[j] + offset;
    snprintf(what, sizeof what, "%s trial %d: the simulator adds the offset %g",
             powerCreep ? "power-creep" : "log-creep", trial, offset);
    check(sameBits(withOffset, shifted, SAMPLES), what);
}

/* Compensates the samples once in a block, once one by one (in two halves
 * around a byte copy of the object), and within limits, and compares. */
static void sameBitsCompensating(RandomModel *m, int powerCreep, int trial)
{
    creep_compensator *a, *b;
    char what[160];
    snprintf(what, sizeof what, "%s trial %d: compensator set-up", powerCreep ? "power-creep" : "log-creep", trial);
    checkStatus(compensatorOf(m, powerCreep, memoryA, &a), CREEP_OK, what);
    checkStatus(compensatorOf(m, powerCreep, memoryB, &b), CREEP_OK, what);
    double block[SAMPLES], single[SAMPLES], stateA[MAX_STATE], stateB[MAX_STATE];
    creep_compensate_block(a, SAMPLES, m->y, block);
    for (size_t j = 0; j < SAMPLES; ++j) {
        if (j == SAMPLES / 2) {
            /* static gives the copy the buffer's size and, above all, keeps it alive after this
               block, since b points into it for the rest of the function. */
            static double moved[MEMORY_DOUBLES];
            memcpy(moved, memoryB, sizeof moved);
            /* Clearing the old place makes a pointer that the object kept into its own memory show
               up as wrong results in the second half. */
            memset(memoryB, 0, sizeof memoryB);
            b = (creep_compensator *)moved;
        }
        creep_compensate(b, m->y[j], &single[j]);
    }
    creep_compensator_state(a, stateA);
    creep_compensator_state(b, stateB);
    snprintf(what, sizeof what, "%s trial %d: one sample per call and a copied object give the block's bits",
             powerCreep ? "power-creep" : "log-creep", trial);
    check(sameBits(block, single, SAMPLES) && sameBits(stateA, stateB, m->M), what);

    /* Within limits that every input respects: the same bits again; within
     * tighter ones, one by one as in a block, after a reset. */
    double low = block[0], high = block[0];
    /* The limits become the smallest and largest input the block produced, so they are reached but
       not exceeded and must not alter a bit. */
    for (size_t j = 0; j < SAMPLES; ++j) {
        low = block[j] < low ? block[j] : low;
        high = block[j] > high ? block[j] : high;
    }
    double limited[SAMPLES];
    /* Both a and b have advanced through all samples, so each comparison below first returns its
       object to the starting state. */
    creep_compensator_reset(a, m->state);
    creep_compensate_block_within(a, low, high, SAMPLES, m->y, limited);
    creep_compensator_state(a, stateB);
    snprintf(what, sizeof what, "%s trial %d: limits never reached leave the bits",
             powerCreep ? "power-creep" : "log-creep", trial);
    check(sameBits(block, limited, SAMPLES) && sameBits(stateA, stateB, m->M), what);

    /* The middle half of the range: inputs from -2 to 6 give mid = 2 and limits 0 and 4, so the
       extreme inputs are cut and the later states change with them. */
    const double mid = 0.5 * (low + high), tightLow = mid - 0.25 * (high - low), tightHigh = mid + 0.25 * (high - low);
    creep_compensator_reset(a, m->state);
    creep_compensate_block_within(a, tightLow, tightHigh, SAMPLES, m->y, limited);
    creep_compensator_reset(b, m->state);
    int inRange = 1;
    for (size_t j = 0; j < SAMPLES; ++j) {
        creep_compensate_within(b, tightLow, tightHigh, m->y[j], &single[j]);
        /* Clamped inputs may equal a limit, hence the inclusive comparisons. The flag gathers all
           samples into one check. */
        inRange = inRange && single[j] >= tightLow && single[j] <= tightHigh;
    }
    creep_compensator_state(a, stateA);
    creep_compensator_state(b, stateB);
    snprintf(what, sizeof what, "%s trial %d: within limits, one sample per call as in a block, inside the range",
             powerCreep ? "power-creep" : "log-creep", trial);
    check(inRange && sameBits(limited, single, SAMPLES) && sameBits(stateA, stateB, m->M), what);
}

/* Runs one simulator over the block and a second sample by sample from the same state, and
   compares outputs, final states and the states recorded with each output. */
static void sameBitsSimulating(RandomModel *m, int powerCreep, int trial)
{
    creep_simulator *a, *b;
    char what[160];
    snprintf(what, sizeof what, "%s trial %d: simulator set-up", powerCreep ? "power-creep" : "log-creep", trial);
    checkStatus(simulatorOf(m, powerCreep, memoryA, &a), CREEP_OK, what);
    checkStatus(simulatorOf(m, powerCreep, memoryB, &b), CREEP_OK, what);
    /* Static to keep some 36 KB off the stack. The block writes the states of sample j from j * M
       on, packed by the model's own state count and not by MAX_STATE. */
    static double states[SAMPLES * MAX_STATE];
    double block[SAMPLES], single[SAMPLES], stateA[MAX_STATE], stateB[MAX_STATE], column[MAX_STATE];
    creep_simulate_block(a, SAMPLES, m->y, block, states);
    int columns = 1;
    for (size_t j = 0; j < SAMPLES; ++j) {
        /* Must be read before the step, as it is compared with the creep states recorded for this
           sample. */
        creep_simulator_state(b, column);
        double one[MAX_STATE];
        creep_simulate_block(b, 1, &m->y[j], &single[j], one);
        /* The creep states a sample's output is formed from are those
         * before its step. */
        const size_t nPlay = powerCreep ? m->pow.nPlay : m->log.nPlay;
        /* The play part is left out of the second comparison because it is updated before the
           output. With M = 22 and 10 play operators, sample 3 starts at 66 and its 12 creep states
           at 76. For power creep the length is 0 and the comparison holds trivially. */
        columns = columns && sameBits(one, states + j * m->M, m->M) &&
                  sameBits(column + nPlay, states + j * m->M + nPlay, m->M - nPlay);
    }
    creep_simulator_state(a, stateA);
    creep_simulator_state(b, stateB);
    snprintf(what, sizeof what, "%s trial %d: simulating one sample per call gives the block's bits",
             powerCreep ? "power-creep" : "log-creep", trial);
    check(columns && sameBits(block, single, SAMPLES) && sameBits(stateA, stateB, m->M), what);
}

int main(void)
{
    workedExamples();
    for (size_t i = 0; i < sizeof kLogChanges / sizeof kLogChanges[0]; ++i) checkChange(&kLogChanges[i], 0, 0);
    for (size_t i = 0; i < sizeof kLogWithoutCreep / sizeof kLogWithoutCreep[0]; ++i)
        checkChange(&kLogWithoutCreep[i], 0, 1);
    for (size_t i = 0; i < sizeof kPowChanges / sizeof kPowChanges[0]; ++i) checkChange(&kPowChanges[i], 1, 0);
    checkCalls();
    /* Must be set before the first random model, as the static seed starts at 0, where the
       generator stands still. A fixed value lets a failing trial be repeated. */
    seed = 20261227;
    for (int trial = 0; trial < 100; ++trial)
        for (int powerCreep = 0; powerCreep < 2; ++powerCreep) {
            /* A new model for each family and trial, 200 in all; the three tests share it and
               leave it unchanged, so each starts from the same state and samples. */
            RandomModel m;
            randomModel(&m, powerCreep);
            sameBitsCompensating(&m, powerCreep, trial);
            sameBitsSimulating(&m, powerCreep, trial);
            offsetAsWithout(&m, powerCreep, trial);
        }
    printf("%d passed, %d failed\n", passed, failed);
    /* The exit code is 1 after any failure, whatever their number, and 0 otherwise. */
    return failed != 0;
}
