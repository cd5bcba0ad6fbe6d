/* Host side of the stand-in MEX runtime: what a test host needs beyond the
 * MEX API to build arguments of every kind, call a gateway and collect the
 * results or the raised error. Modules never include this header. */
#ifndef TOOLBOX_MXHOST_H
#define TOOLBOX_MXHOST_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { MXHOST_DOUBLE, MXHOST_SINGLE, MXHOST_INT32 } mxhostClass;

/* Results are created filled with this NaN, so that an element a module
 * fails to write shows up in a bitwise comparison. */
#define MXHOST_UNWRITTEN_BITS 0x7FF8DEAD0000BAD0ull

/* A zero-filled m-by-n array; NULL when the size cannot be allocated. */
mxArray *mxhostCreateArray(mxhostClass cls, mxComplexity complexity,
                           bool sparse, size_t m, size_t n);
void mxhostDestroyArray(mxArray *array);

typedef void (*mxhostGateway)(int nlhs, mxArray *plhs[], int nrhs,
                              const mxArray *prhs[]);

typedef struct {
    char identifier[256];
    char message[1024];
} mxhostError;

/* Calls gateway with plhs holding at least one slot (MATLAB passes one even
 * when no result is requested). Returns 0 when the gateway returns; the
 * arrays in plhs then belong to the caller. Returns 1 when it raised an
 * error: every array created during the call is destroyed, plhs is cleared
 * and *error holds the identifier and message. Blocks that the module
 * obtained with mxMalloc and did not release are released after the call,
 * as MATLAB does; mxhostLeakedBlocks() counts them. */
int mxhostCall(mxhostGateway gateway, int nlhs, mxArray *plhs[], int nrhs,
               const mxArray *prhs[], mxhostError *error);

/* Unwinds the current call with an error; used by mexErrMsgIdAndTxt and by
 * the runtime itself when an allocation fails. */
#if defined(__GNUC__)
__attribute__((__noreturn__))
#endif
void mxhostRaise(const char *identifier, const char *message);

/* Counters over the life of the process. */
size_t mxhostMallocCount(void);
size_t mxhostFreeCount(void);
size_t mxhostLeakedBlocks(void);

#ifdef __cplusplus
}
#endif

#endif
