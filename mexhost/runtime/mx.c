/* Stand-in libmx: arrays, scratch memory and the call frame of the test host. */
#include "mxhost.h"

#include <math.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The real and imaginary parts lie in separate buffers of m*n elements, both null when the array
   is empty. The sparse flag is only a label: the storage is full either way. */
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
    /* With 8-byte pointers and sizes the header takes 32 bytes, so the payload keeps the 16-byte
       alignment of the block. */
    size_t pad;
} Block;

/* The list is circular with this entry as its fixed head, which points to itself when no block is
   live, so linking and unlinking need no null cases. */
static Block liveBlocks = {&liveBlocks, &liveBlocks, 0, 0};
static size_t mallocCount, freeCount, leakedBlocks;

/* These four variables describe the one call in progress, so calls must not nest or run on several
   threads at once. */
static mxArray *createdInCall;
static int inCall;
static jmp_buf *callExit;
static mxhostError *callError;

static size_t elementSize(mxhostClass cls)
{
    switch (cls) {
    case MXHOST_SINGLE: return sizeof(float);
    case MXHOST_INT8:
    case MXHOST_UINT8:
    case MXHOST_LOGICAL: return 1;
    case MXHOST_INT16:
    case MXHOST_UINT16:
    case MXHOST_CHAR: return 2;
    case MXHOST_INT32:
    case MXHOST_UINT32: return 4;
    case MXHOST_INT64:
    case MXHOST_UINT64: return 8;
    /* Cells and structs hold array handles; here they stay null. */
    case MXHOST_CELL:
    case MXHOST_STRUCT:
    case MXHOST_FUNCTION_HANDLE: return sizeof(void *);
    default: return sizeof(double);
    }
}

static int sizeFits(size_t m, size_t n, size_t elem, size_t *bytes)
{
    /* Dividing tests the product without forming it: with 64-bit sizes, m = 2^63 and n = 2 would
       wrap to 0 bytes, but 2^63 exceeds SIZE_MAX / 2 and is refused. */
    if (n != 0 && m > SIZE_MAX / n) return 0;
    if (m * n > SIZE_MAX / elem) return 0;
    *bytes = m * n * elem;
    return 1;
}

/* An m-by-n array, its elements zero-filled or left as they come. */
static mxArray *newArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n, bool zeroed)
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
    a->real = bytes ? (zeroed ? calloc(1, bytes) : malloc(bytes)) : NULL;
    a->imag = (bytes && complexity == mxCOMPLEX) ? calloc(1, bytes) : NULL;
    if ((bytes && !a->real) || (bytes && complexity == mxCOMPLEX && !a->imag)) {
        /* The array is not yet on the createdInCall list, so destroying it leaves no stale link;
           whichever part is null is harmless to free. */
        mxhostDestroyArray(a);
        return NULL;
    }
    /* Outside a call the array belongs to whoever asked for it; inside one, mxhostCall decides its
       fate. */
    if (inCall) {
        a->nextCreated = createdInCall;
        createdInCall = a;
    }
    return a;
}

mxArray *mxhostCreateArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n)
{
    return newArray(cls, complexity, sparse, m, n, true);
}

void mxhostDestroyArray(mxArray *array)
{
    /* The array is not taken off the createdInCall list, so one made during the running call must
       be left to mxhostCall. */
    if (!array) return;
    free(array->real);
    free(array->imag);
    free(array);
}

/* A result, every element the unwritten marker: one pass over it, as a
 * host's own zero fill takes. */
static mxArray *createDouble(size_t m, size_t n)
{
    mxArray *a = newArray(MXHOST_DOUBLE, mxREAL, false, m, n, false);
    if (!a) mxhostRaise("MATLAB:nomem", "Out of memory creating the result.");
    const uint64_t unwritten = MXHOST_UNWRITTEN_BITS;
    double *data = (double *)a->real;
    /* Copying the bits, not converting a number, stores the marker pattern exactly. */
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
    /* This has to come before the casts, which would turn -1 into SIZE_MAX. */
    if (m < 0 || n < 0) mxhostRaise("MATLAB:negativeSize", "Matrix dimensions must be non-negative.");
    return createDouble((size_t)m, (size_t)n);
}

/* Element index of one part of an array, as a double; 0 for the classes
 * without numeric elements. */
static double elementValue(mxhostClass cls, const void *part, size_t index)
{
    switch (cls) {
    case MXHOST_DOUBLE: return ((const double *)part)[index];
    case MXHOST_SINGLE: return ((const float *)part)[index];
    case MXHOST_INT8: return ((const int8_t *)part)[index];
    case MXHOST_UINT8:
    case MXHOST_LOGICAL: return ((const uint8_t *)part)[index];
    case MXHOST_INT16: return ((const int16_t *)part)[index];
    case MXHOST_UINT16:
    case MXHOST_CHAR: return ((const uint16_t *)part)[index];
    case MXHOST_INT32: return ((const int32_t *)part)[index];
    case MXHOST_UINT32: return ((const uint32_t *)part)[index];
    /* Beyond 2^53 in magnitude, the conversion may round to a neighbouring value. */
    case MXHOST_INT64: return (double)((const int64_t *)part)[index];
    case MXHOST_UINT64: return (double)((const uint64_t *)part)[index];
    default: return 0.0;
    }
}

/* value rounded half away from zero and clamped to [low, high]; NaN is 0. */
static double roundedInto(double value, double low, double high)
{
    /* NaN would pass both range tests below, and converting it to an integer is undefined. */
    if (value != value) return 0.0;
    value = round(value);
    return value < low ? low : value > high ? high : value;
}

static void setValue(mxhostClass cls, void *part, size_t index, double v)
{
    switch (cls) {
    case MXHOST_DOUBLE: ((double *)part)[index] = v; break;
    case MXHOST_SINGLE: ((float *)part)[index] = (float)v; break;
    case MXHOST_INT8: ((int8_t *)part)[index] = (int8_t)roundedInto(v, INT8_MIN, INT8_MAX); break;
    case MXHOST_UINT8: ((uint8_t *)part)[index] = (uint8_t)roundedInto(v, 0, UINT8_MAX); break;
    /* NaN differs from zero, so it is stored as 1 here, while the integer classes store 0. */
    case MXHOST_LOGICAL: ((uint8_t *)part)[index] = v != 0.0; break;
    case MXHOST_INT16: ((int16_t *)part)[index] = (int16_t)roundedInto(v, INT16_MIN, INT16_MAX); break;
    case MXHOST_UINT16:
    case MXHOST_CHAR: ((uint16_t *)part)[index] = (uint16_t)roundedInto(v, 0, UINT16_MAX); break;
    case MXHOST_INT32: ((int32_t *)part)[index] = (int32_t)roundedInto(v, INT32_MIN, INT32_MAX); break;
    case MXHOST_UINT32: ((uint32_t *)part)[index] = (uint32_t)roundedInto(v, 0, UINT32_MAX); break;
    /* No double holds the top of the 64-bit ranges: 2^63 and 2^64 stand
     * for it. */
    case MXHOST_INT64: {
        /* The upper bound 2^63 is itself one too large for int64_t, so it is replaced rather than
           cast; the next double below it, 2^63 - 1024, fits. */
        const double r = roundedInto(v, -9223372036854775808.0, 9223372036854775808.0);
        ((int64_t *)part)[index] = r == 9223372036854775808.0 ? INT64_MAX : (int64_t)r;
        break;
    }
    case MXHOST_UINT64: {
        const double r = roundedInto(v, 0, 18446744073709551616.0);
        ((uint64_t *)part)[index] = r == 18446744073709551616.0 ? UINT64_MAX : (uint64_t)r;
        break;
    }
    default: break;
    }
}

void mxhostSetElement(mxArray *a, size_t index, double real, double imag)
{
    /* An index past the end is ignored, which also keeps the null storage of an empty array from
       being written. */
    if (index >= a->m * a->n) return;
    setValue(a->cls, a->real, index, real);
    if (a->imag) setValue(a->cls, a->imag, index, imag);
}

size_t mxhostStorage(const mxArray *a, const void **real, const void **imag)
{
    *real = a->real;
    *imag = a->imag;
    /* The size is in bytes and for one part; imag is null for a real array. Both pointers still
       belong to the array. */
    return a->m * a->n * elementSize(a->cls);
}

/* The first real element; 0 for an empty array, for which MATLAB defines
 * no value. */
double mxGetScalar(const mxArray *a)
{
    if (a->m == 0 || a->n == 0) return 0.0;
    return elementValue(a->cls, a->real, 0);
}

double *mxGetPr(const mxArray *a)
{
    /* The const is dropped, so writes through this pointer change the caller's array; the elements
       are doubles only if mxIsDouble holds. */
    return (double *)a->real;
}
size_t mxGetM(const mxArray *a)
{
    return a->m;
}
size_t mxGetN(const mxArray *a)
{
    return a->n;
}
size_t mxGetNumberOfElements(const mxArray *a)
{
    return a->m * a->n;
}
bool mxIsDouble(const mxArray *a)
{
    return a->cls == MXHOST_DOUBLE;
}
bool mxIsNumeric(const mxArray *a)
{
    /* This depends on the order of the mxhostClass values: the numeric classes must not come after
       MXHOST_UINT64. */
    return a->cls <= MXHOST_UINT64;
}
bool mxIsLogical(const mxArray *a)
{
    return a->cls == MXHOST_LOGICAL;
}
bool mxIsChar(const mxArray *a)
{
    return a->cls == MXHOST_CHAR;
}
bool mxIsComplex(const mxArray *a)
{
    return a->complexity == mxCOMPLEX;
}
bool mxIsSparse(const mxArray *a)
{
    return a->sparse;
}

int mxGetString(const mxArray *a, char *str, mwSize strlen)
{
    /* mwSize may be signed or unsigned; zero or less leaves no room even for the NUL, and strlen -
       1 would wrap. */
    if (!(strlen > 0)) return 1;
    /* An array that is not char counts as empty, so str still becomes a valid empty string. */
    const size_t capacity = (size_t)strlen - 1, n = a->cls == MXHOST_CHAR ? a->m * a->n : 0;
    const size_t copied = n < capacity ? n : capacity;
    for (size_t i = 0; i < copied; ++i) str[i] = (char)((const uint16_t *)a->real)[i];
    str[copied] = '\0';
    /* For the text abcde and strlen 4, capacity is 3, abc is copied and the result is 1; with
       strlen 6 all five fit and it is 0. */
    return a->cls != MXHOST_CHAR || copied < n;
}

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
    /* The caller gets the address just past the header, so even a request for 0 bytes yields a
       non-null pointer. */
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
    /* Freeing null is not counted, so a module that frees each of its blocks once has equal malloc
       and free counts. */
    ++freeCount;
    /* Stepping back one header finds the Block, so the pointer must be exactly one that mxMalloc
       returned. */
    releaseBlock((Block *)block - 1);
}

static void releaseLeftoverBlocks(void)
{
    while (liveBlocks.next != &liveBlocks) {
        ++leakedBlocks;
        /* Released directly, not through mxFree, so these blocks count as leaked and not as freed. */
        releaseBlock(liveBlocks.next);
    }
}

void mxhostRaise(const char *identifier, const char *message)
{
    /* Without a running call there is no frame to jump to and no error record to fill. */
    if (!inCall) {
        fprintf(stderr, "mxhost: error outside a call: %s: %s\n", identifier, message);
        abort();
    }
    /* The texts are copied before the jump, since message may lie in a stack frame that the jump
       discards. */
    snprintf(callError->identifier, sizeof callError->identifier, "%s", identifier);
    snprintf(callError->message, sizeof callError->message, "%s", message);
    /* The jump runs no C++ destructors, so a module must raise only where none are pending in the
       frames being left. */
    longjmp(*callExit, 1);
}

int mxhostCall(mxhostGateway gateway, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], mxhostError *error)
{
    /* plhs needs room for at least one entry, even when nlhs is 0. */
    const int slots = nlhs > 0 ? nlhs : 1;
    jmp_buf frame;
    /* It is volatile because a plain local changed after setjmp has no reliable value after
       longjmp. It starts at 1, and only a normal return of the gateway clears it. */
    volatile int failed = 1;
    for (int i = 0; i < slots; ++i) plhs[i] = NULL;
    error->identifier[0] = error->message[0] = '\0';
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
        /* The link is read first, because the array may be destroyed below. */
        next = a->nextCreated;
        a->nextCreated = NULL;
        int kept = 0;
        /* After an error this loop does not run, so kept stays 0 and the array is destroyed even
           if a slot points to it. */
        for (int i = 0; i < slots && !failed; ++i) kept |= plhs[i] == a;
        if (!kept) mxhostDestroyArray(a);
    }
    createdInCall = NULL;
    /* The slots may still point to arrays destroyed above, which the caller would otherwise
       destroy a second time. */
    if (failed)
        for (int i = 0; i < slots; ++i) plhs[i] = NULL;
    /* This runs after errors too, so blocks a module held when it raised are counted as leaked. */
    releaseLeftoverBlocks();
    return failed;
}

size_t mxhostMallocCount(void)
{
    return mallocCount;
}
size_t mxhostFreeCount(void)
{
    return freeCount;
}
size_t mxhostLeakedBlocks(void)
{
    return leakedBlocks;
}
