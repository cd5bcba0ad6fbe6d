/* Stand-in MEX interface: the declarations the toolbox's modules use, and
 * nothing more. A module built with MATLAB's or Octave's own mex command sees
 * that host's mex.h instead; the names and signatures here match the
 * documented MEX API so the same module source compiles against either. The
 * stand-in runtime (mx.c, mex.c) and the Python extension (python/src)
 * implement it. */
#ifndef TOOLBOX_STANDIN_MEX_H
#define TOOLBOX_STANDIN_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* With 32-bit array dimensions (MATLAB's -compatibleArrayDims, used by the
 * Windows builds) sizes are signed 32-bit and matrices are created through
 * the _700 entry point. */
#ifdef MX_COMPAT_32
typedef int mwSize;
mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity);
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
#else
typedef size_t mwSize;
mxArray *mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity complexity);
#endif

double mxGetScalar(const mxArray *array);
double *mxGetPr(const mxArray *array);
size_t mxGetM(const mxArray *array);
size_t mxGetN(const mxArray *array);
size_t mxGetNumberOfElements(const mxArray *array);
bool mxIsDouble(const mxArray *array);
bool mxIsNumeric(const mxArray *array);
bool mxIsLogical(const mxArray *array);
bool mxIsChar(const mxArray *array);
bool mxIsComplex(const mxArray *array);
bool mxIsSparse(const mxArray *array);
/* The characters of a char array, one byte each, into str with a closing
 * NUL, at most strlen - 1 of them; 0 when they all fit, else 1 (also for
 * an array that is not char). */
int mxGetString(const mxArray *array, char *str, mwSize strlen);

void *mxMalloc(size_t bytes);
void mxFree(void *block);

/* Raises an error in the calling host; never returns to the module. */
#if defined(__GNUC__)
__attribute__((__noreturn__))
#endif
void mexErrMsgIdAndTxt(const char *identifier, const char *message, ...);

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif
