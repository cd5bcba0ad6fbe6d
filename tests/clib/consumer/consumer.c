/* The minimal call sequence of the C library: a model, its memory, set-up,
 * a sample compensated. One play operator (r = 1, w = [1, 1]) from rest:
 * the desired output 3 needs the input 2. */
#include <creep.h>

#include <stdio.h>

int main(void)
{
    const double r[] = {1.0}, w[] = {1.0, 1.0};
    const creep_log_model model = {1, 0, 0, r, NULL, w, NULL, 1.0, 1e-3, 0.0};
    size_t bytes;
    static double memory[64];
    creep_compensator *compensator;
    double u;
    if (creep_log_compensator_memory(&model, &bytes) != CREEP_OK || bytes > sizeof memory ||
        creep_log_compensator_init(memory, sizeof memory, &model, NULL, &compensator) != CREEP_OK ||
        creep_compensate(compensator, 3.0, &u) != CREEP_OK || u != 2.0) {
        printf("the installed library failed\n");
        return 1;
    }
    printf("the installed library compensates: y = 3 needs u = %g (%zu bytes of memory)\n", u, bytes);
    return 0;
}
