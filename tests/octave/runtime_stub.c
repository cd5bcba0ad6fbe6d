/* Built as libmx.so and as libmex.so for loading the Linux module files into
 * Octave. The modules need both libraries by soname and bind
 * mxCreateDoubleMatrix to libmx's version node v7.3, so these libraries
 * carry exactly that and define no function: Octave is loaded before them
 * and every MEX operation resolves to its own implementation. */
