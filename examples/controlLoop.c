/* A fixed-rate control loop with the C library (creep.h): feed-forward
 * compensation of a piezo stage at 10 kHz, the stage played by a plant
 * model.
 *
 * The stage is the library's simulator of a log-creep model (four play
 * operators, creep over three decades from 50 ms). The controller holds a
 * compensator of a model of the stage whose weights are a few percent off,
 * as an identified model's are, and runs within the amplifier's range of 0
 * to 100 V. Each tick of the loop takes the desired position, computes the
 * drive (creep_compensate_within), applies it to the stage (creep_simulate)
 * and reads back the position. On a real target the body of the loop is
 * the timer interrupt's handler; the objects live in static memory, set up
 * once before the timer starts, and every call in the loop costs a fixed
 * time: O(nPlay + nDec*nCreep), no allocation, no pow for this model.
 *
 * The loop tracks a triangle of 10 um at 10 Hz, once with the compensator
 * and once with a linear calibration (the drive proportional to the
 * desired position), and prints the tracking errors of both. */
#include "creep.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define N_PLAY 4
#define N_DEC 3
#define N_CREEP 1
#define RATE_HZ 10000.0
#define TICKS 5000

/* Static memory for the two objects, in doubles so that it is aligned for
 * them; set-up checks that it is large enough. */
static double compensatorMemory[128], stageMemory[128];

static void require(creep_status status, const char *call)
{
    if (status != CREEP_OK) {
        fprintf(stderr, "%s: %s\n", call, creep_status_text(status));
        exit(1);
    }
}

/* The desired position at tick t: a triangle from 1 to 11 um and back. */
static double desiredAt(int t)
{
    const double phase = fmod(t / RATE_HZ * 10.0, 1.0);
    return 1.0 + 10.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
}

/* Runs the loop from rest; with compensator NULL the drive comes from the
 * linear calibration. Returns the largest tracking error and writes the RMS
 * one, both in um. */
static double track(creep_compensator *compensator, creep_simulator *stage, double gain, double *rms)
{
    require(creep_simulator_reset(stage, NULL), "creep_simulator_reset");
    if (compensator) require(creep_compensator_reset(compensator, NULL), "creep_compensator_reset");
    double worst = 0.0, squares = 0.0;
    for (int t = 0; t < TICKS; ++t) {
        const double desired = desiredAt(t);
        double drive = desired / gain, position;
        if (compensator) require(creep_compensate_within(compensator, 0.0, 100.0, desired, &drive), "compensate");
        require(creep_simulate(stage, drive, &position), "creep_simulate");
        const double error = position - desired;
        worst = fabs(error) > worst ? fabs(error) : worst;
        squares += error * error;
        if (compensator && t % 250 == 0)
            printf("%6.4f s %7.3f um %8.3f V %7.3f um\n", t / RATE_HZ, desired, drive, position);
    }
    *rms = sqrt(squares / TICKS);
    return worst;
}

int main(void)
{
    /* The stage: thresholds in V, weights in um/V. */
    const double r[N_PLAY] = {0.0, 2.0, 5.0, 10.0}, a[N_CREEP] = {0.5};
    const double w[N_PLAY + 1] = {0.10, 0.03, 0.02, 0.01, 0.005}, c[N_CREEP] = {0.01};
    const creep_log_model stageModel = {N_PLAY, N_DEC, N_CREEP, r, a, w, c, 0.05, 1.0 / RATE_HZ, 0.0};

    /* The controller's model: the same structure, its weights 3 % low for
     * the linear gain and 5 % high for the play operators and creep. */
    double wModel[N_PLAY + 1], cModel[N_CREEP];
    wModel[0] = 0.97 * w[0];
    for (int i = 1; i <= N_PLAY; ++i) wModel[i] = 1.05 * w[i];
    cModel[0] = 1.05 * c[0];
    const creep_log_model controllerModel = {N_PLAY, N_DEC, N_CREEP, r, a, wModel, cModel, 0.05, 1.0 / RATE_HZ, 0.0};

    size_t compensatorBytes, stageBytes;
    require(creep_log_compensator_memory(&controllerModel, &compensatorBytes), "creep_log_compensator_memory");
    require(creep_log_simulator_memory(&stageModel, &stageBytes), "creep_log_simulator_memory");
    printf("compensator: %zu bytes, stage model: %zu bytes\n", compensatorBytes, stageBytes);

    creep_compensator *compensator;
    creep_simulator *stage;
    require(
        creep_log_compensator_init(compensatorMemory, sizeof compensatorMemory, &controllerModel, NULL, &compensator),
        "creep_log_compensator_init");
    require(creep_log_simulator_init(stageMemory, sizeof stageMemory, &stageModel, NULL, &stage),
            "creep_log_simulator_init");

    printf("  time    desired     drive  position\n");
    double compensatedRms, linearRms;
    const double compensated = track(compensator, stage, 1.0, &compensatedRms);
    /* The linear calibration: the stage's gain once everything has settled,
     * the linear gain, every play operator's and every decade's creep. */
    double gain = w[0];
    for (int i = 1; i <= N_PLAY; ++i) gain += w[i];
    gain += N_DEC * c[0];
    const double linear = track(NULL, stage, gain, &linearRms);
    printf("compensated: largest tracking error %.0f nm, RMS %.0f nm\n", 1e3 * compensated, 1e3 * compensatedRms);
    printf("linear calibration: largest tracking error %.0f nm, RMS %.0f nm\n", 1e3 * linear, 1e3 * linearRms);
    return 0;
}
