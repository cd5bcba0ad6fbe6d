/* Stand-in libmx: arrays, scratch memory and the call frame of the test host. */
#include "mxhost.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct mxArray_tag {
    mxhostClass cls;
    mxComplexity complexity;
    bool sparse;
    size_t m, n;
    void *real;
    void *imag;
    /* Arrays created inside a gateway call, so an error can destroy them. */
    struct mxArray_tag *nextCreated;
};

/* A block from mxMalloc is preceded by this header, which keeps it on the
 * list of live blocks; the size keeps the payload aligned for doubles. */
typedef struct Block {
    struct Block *prev, *next;
    size_t bytes;
    size_t pad;
} Block;

static Block liveBlocks = {&liveBlocks, &liveBlocks, 0, 0};
static size_t mallocCount, freeCount, leakedBlocks;

static mxArray *createdInCall;
static int inCall;
static jmp_buf *callExit;
static mxhostError *callError;

static size_t elementSize(mxhostClass cls)
{
    switch (cls) {
    case MXHOST_SINGLE: return sizeof(float);
    case MXHOST_INT32: return sizeof(int32_t);
    default: return sizeof(double);
    }
}

static int sizeFits(size_t m, size_t n, size_t elem, size_t *bytes)
{
    if (n != 0 && m > SIZE_MAX / n) return 0;
    if (m * n > SIZE_MAX / elem) return 0;
    *bytes = m * n * elem;
    return 1;
}

mxArray *mxhostCreateArray(mxhostClass cls, mxComplexity complexity,
                           bool sparse, size_t m, size_t n)
{
    size_t bytes;
    if (!sizeFits(m, n, elementSize(cls), &bytes)) return NULL;
    mxArray *a = (mxArray *)calloc(1, sizeof *a);
    if (!a) return NULL;
    a->cls = cls;
    a->complexity = complexity;
    a->sparse = sparse;
    a->m = m;
    a->n = n;
    /* Exactly sized, so a memory checker sees any access past the end. */
    a->real = bytes ? calloc(1, bytes) : NULL;
    a->imag = (bytes && complexity == mxCOMPLEX) ? calloc(1, bytes) : NULL;
    if ((bytes && !a->real) || (bytes && complexity == mxCOMPLEX && !a->imag)) {
        mxhostDestroyArray(a);
        return NULL;
    }
    if (inCall) {
        a->nextCreated = createdInCall;
        createdInCall = a;
    }
    return a;
}

void mxhostDestroyArray(mxArray *array)
{
    if (!array) return;
    free(array->real);
    free(array->imag);
    free(array);
}

static mxArray *createDouble(size_t m, size_t n)
{
    mxArray *a = mxhostCreateArray(MXHOST_DOUBLE, mxREAL, false, m, n);
    if (!a) mxhostRaise("MATLAB:nomem", "Out of memory creating the result.");
    const uint64_t unwritten = MXHOST_UNWRITTEN_BITS;
    double *data = (double *)a->real;
    for (size_t i = 0; i < m * n; ++i) memcpy(&data[i], &unwritten, sizeof data[i]);
    return a;
}

mxArray *mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity complexity)
{
    (void)complexity;
    return createDouble(m, n);
}

mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    (void)complexity;
    if (m < 0 || n < 0) mxhostRaise("MATLAB:negativeSize", "Matrix dimensions must be non-negative.");
    return createDouble((size_t)m, (size_t)n);
}

double mxGetScalar(const mxArray *a)
{
    if (a->m == 0 || a->n == 0) return 0.0;
    switch (a->cls) {
    case MXHOST_SINGLE: return ((const float *)a->real)[0];
    case MXHOST_INT32: return ((const int32_t *)a->real)[0];
    default: return ((const double *)a->real)[0];
    }
}

double *mxGetPr(const mxArray *a) { return (double *)a->real; }
size_t mxGetM(const mxArray *a) { return a->m; }
size_t mxGetN(const mxArray *a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray *a) { return a->m * a->n; }
bool mxIsDouble(const mxArray *a) { return a->cls == MXHOST_DOUBLE; }
bool mxIsComplex(const mxArray *a) { return a->complexity == mxCOMPLEX; }
bool mxIsSparse(const mxArray *a) { return a->sparse; }

void *mxMalloc(size_t bytes)
{
    if (bytes > SIZE_MAX - sizeof(Block)) mxhostRaise("MATLAB:nomem", "Out of memory.");
    Block *b = (Block *)malloc(sizeof(Block) + bytes);
    if (!b) mxhostRaise("MATLAB:nomem", "Out of memory.");
    b->bytes = bytes;
    b->next = liveBlocks.next;
    b->prev = &liveBlocks;
    liveBlocks.next->prev = b;
    liveBlocks.next = b;
    ++mallocCount;
    return b + 1;
}

static void releaseBlock(Block *b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
    free(b);
}

void mxFree(void *block)
{
    if (!block) return;
    ++freeCount;
    releaseBlock((Block *)block - 1);
}

static void releaseLeftoverBlocks(void)
{
    while (liveBlocks.next != &liveBlocks) {
        ++leakedBlocks;
        releaseBlock(liveBlocks.next);
    }
}

void mxhostRaise(const char *identifier, const char *message)
{
    if (!inCall) {
        fprintf(stderr, "mxhost: error outside a call: %s: %s\n", identifier, message);
        abort();
    }
    snprintf(callError->identifier, sizeof callError->identifier, "%s", identifier);
    snprintf(callError->message, sizeof callError->message, "%s", message);
    longjmp(*callExit, 1);
}

int mxhostCall(mxhostGateway gateway, int nlhs, mxArray *plhs[], int nrhs,
               const mxArray *prhs[], mxhostError *error)
{
    const int slots = nlhs > 0 ? nlhs : 1;
    jmp_buf frame;
    volatile int failed = 1;
    for (int i = 0; i < slots; ++i) plhs[i] = NULL;
    memset(error, 0, sizeof *error);
    createdInCall = NULL;
    callExit = &frame;
    callError = error;
    inCall = 1;
    if (setjmp(frame) == 0) {
        gateway(nlhs, plhs, nrhs, prhs);
        failed = 0;
    }
    inCall = 0;

    /* MATLAB keeps what the gateway put into the result slots and destroys
     * every other array it created; after an error it keeps nothing. */
    for (mxArray *a = createdInCall, *next; a; a = next) {
        next = a->nextCreated;
        a->nextCreated = NULL;
        int kept = 0;
        for (int i = 0; i < slots && !failed; ++i) kept |= plhs[i] == a;
        if (!kept) mxhostDestroyArray(a);
    }
    createdInCall = NULL;
    if (failed)
        for (int i = 0; i < slots; ++i) plhs[i] = NULL;
    releaseLeftoverBlocks();
    return failed;
}

size_t mxhostMallocCount(void) { return mallocCount; }
size_t mxhostFreeCount(void) { return freeCount; }
size_t mxhostLeakedBlocks(void) { return leakedBlocks; }
