/* Stand-in libmex: error raising. */
#include "mxhost.h"

#include <stdarg.h>
#include <stdio.h>

void mexErrMsgIdAndTxt(const char *identifier, const char *message, ...)
{
    char text[1024];
    va_list args;
    va_start(args, message);
    /* A longer message is cut to 1023 characters here, before mxhostRaise copies it into the error
       record. */
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    mxhostRaise(identifier, text);
}
