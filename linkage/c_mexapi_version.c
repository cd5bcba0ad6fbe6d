/* API-version query for MATLAB's module loader on Linux: this module was
 * built for release value 0x2017A and needs no particular API version. */
#include <stdint.h>

void mexfilerequiredapiversion(uint32_t *builtByRelease, uint32_t *targetApiVersion)
{
    *builtByRelease = 131450;
    *targetApiVersion = 0;
}
