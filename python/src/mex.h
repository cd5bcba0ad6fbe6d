/* The MEX interface of the Python host: the declarations the toolbox's
 * modules use, implemented over NumPy arrays (pyhost.hpp). The extension
 * compiles every module's source against this header, so that Python runs
 * the modules' own gateways: their checks, messages and kernels. */
#ifndef TOOLBOX_PYHOST_MEX_H
#define TOOLBOX_PYHOST_MEX_H

#include <stddef.h>

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef size_t mwSize;

mxArray *mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity complexity);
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

void *mxMalloc(size_t bytes);
void mxFree(void *block);

/* Leaves the module by throwing pyhost::ModuleError; the gateways raise
 * only where no object with a destructor is alive. */
[[noreturn]] void mexErrMsgIdAndTxt(const char *identifier, const char *message, ...);

#endif
