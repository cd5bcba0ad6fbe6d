/* Host side of the stand-in MEX runtime: what a test host needs beyond the
 * MEX API to build arguments of every kind, call a gateway and collect the
 * results or the raised error. Modules never include this header. */
#ifndef TOOLBOX_MXHOST_H
#define TOOLBOX_MXHOST_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MATLAB's array classes: the numeric ones, then logical, char and the
 * containers, whose elements the stand-in does not model (a cell or struct
 * array is its shape alone). MXHOST_CLASS_COUNT counts them. */
typedef enum {
    MXHOST_DOUBLE,
    MXHOST_SINGLE,
    MXHOST_INT32,
    MXHOST_INT8,
    MXHOST_UINT8,
    MXHOST_INT16,
    MXHOST_UINT16,
    MXHOST_UINT32,
    MXHOST_INT64,
    MXHOST_UINT64,
    MXHOST_LOGICAL,
    MXHOST_CHAR,
    MXHOST_CELL,
    MXHOST_STRUCT,
    MXHOST_FUNCTION_HANDLE,
    MXHOST_CLASS_COUNT
} mxhostClass;

/* Results are created filled with this NaN, so that an element a module
 * fails to write shows up in a bitwise comparison. */
#define MXHOST_UNWRITTEN_BITS 0x7FF8DEAD0000BAD0ull

/* A zero-filled m-by-n array; NULL when the size cannot be allocated. */
mxArray *mxhostCreateArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n);
void mxhostDestroyArray(mxArray *array);

/* Sets element index of an array to real + imag*i (imag is ignored for a
 * real array), converted as MATLAB converts a double to the array's class:
 * integers round half away from zero and saturate, NaN becoming 0; logical
 * is value != 0; char takes the code as uint16 does. Cell, struct and
 * function-handle arrays have no elements to set. */
void mxhostSetElement(mxArray *array, size_t index, double real, double imag);

/* The storage of an array of any class, for a host that compares arrays
 * before and after a call: the real and the imaginary part (NULL for a real
 * array), each of the returned number of bytes. */
size_t mxhostStorage(const mxArray *array, const void **real, const void **imag);

typedef void (*mxhostGateway)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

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
int mxhostCall(mxhostGateway gateway, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], mxhostError *error);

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
