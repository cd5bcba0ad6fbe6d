/* A bare-metal program with the C library, linked for the Cortex-M build to
 * show that the library links into firmware with newlib and no C++
 * runtime, and how much code it brings: both models' compensators and
 * simulators set up in static memory and stepped. */
#include "creep.h"

static double logMemory[64], powMemory[64], logStage[64], powStage[64];
volatile double desired = 1.0, drive, position;

int main(void)
{
    const double r[] = {0.0, 2.0}, a[] = {0.5}, w[] = {0.1, 0.03, 0.02}, c[] = {0.01};
    const creep_log_model log = {2, 3, 1, r, a, w, c, 0.05, 1e-4, 0.0};
    const double rPow[] = {0.5, 2.0};
    const creep_pow_model pow = {2, rPow, w, 0.02, 1.5, 1e-4, 0.0};
    creep_compensator *logCompensator, *powCompensator;
    creep_simulator *logSimulator, *powSimulator;
    if (creep_log_compensator_init(logMemory, sizeof logMemory, &log, 0, &logCompensator) != CREEP_OK ||
        creep_pow_compensator_init(powMemory, sizeof powMemory, &pow, 0, &powCompensator) != CREEP_OK ||
        creep_log_simulator_init(logStage, sizeof logStage, &log, 0, &logSimulator) != CREEP_OK ||
        creep_pow_simulator_init(powStage, sizeof powStage, &pow, 0, &powSimulator) != CREEP_OK)
        return 1;
    for (;;) {
        double u, y;
        creep_compensate_within(logCompensator, 0.0, 100.0, desired, &u);
        creep_simulate(logSimulator, u, &y);
        creep_compensate(powCompensator, desired, &u);
        creep_simulate(powSimulator, u, &y);
        drive = u;
        position = y;
    }
}
