# The end of `--target packages`: the MATLAB archive was written, or the
# build fails saying why it could not be (its Windows modules missing).
if(EXISTS ${ARCHIVE})
  message(STATUS "Wrote ${ARCHIVE}")
else()
  message(FATAL_ERROR "The MATLAB package ${ARCHIVE} needs the Windows modules, and ${WINDOWS_DIR} holds none: "
    "configure with -DTOOLBOX_WINDOWS=ON (a MinGW-w64 cross build, Debian's g++-mingw-w64-x86-64), or set "
    "TOOLBOX_WINDOWS_MODULE_DIR to a folder of .mexw64 modules built elsewhere. The Octave package was written.")
endif()
