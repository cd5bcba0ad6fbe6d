# The toolbox in GNU Octave: every module of the global property
# TOOLBOX_MODULES is built once more, from the same sources, as <name>.mex
# with Octave's `mkoctfile --mex`, beside the .mexa64 files (the module
# sources then see Octave's mex.h). Included after every module is declared;
# without Octave there are no Octave modules and no Octave tests.
get_property(toolbox_modules GLOBAL PROPERTY TOOLBOX_MODULES)

find_program(TOOLBOX_MKOCTFILE mkoctfile)
find_program(TOOLBOX_OCTAVE octave-cli)
if(NOT TOOLBOX_MKOCTFILE OR NOT TOOLBOX_OCTAVE)
  message(STATUS "mkoctfile or octave-cli not found: no Octave modules or tests")
  return()
endif()

# Octave's own compiler flags, with every product and sum rounded on its own
# as in the other builds. mkoctfile takes them from the environment.
foreach(var CFLAGS CXXFLAGS)
  execute_process(COMMAND ${TOOLBOX_MKOCTFILE} -p ${var}
    OUTPUT_VARIABLE octave_${var} OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(JOIN TOOLBOX_FP_FLAGS " " fp_flags)
  set(octave_${var} "${octave_${var}} ${fp_flags}")
endforeach()

set(octave_modules)
foreach(module IN LISTS toolbox_modules)
  toolbox_module_build_inputs(${module} sources include_dirs headers)
  list(TRANSFORM include_dirs PREPEND -I OUTPUT_VARIABLE include_flags)
  set(output ${TOOLBOX_OUTPUT_DIR}/${module}.mex)
  # mkoctfile puts the working directory on the include path, so it runs in
  # an empty one: no stand-in mex.h can shadow Octave's.
  set(work_dir ${CMAKE_BINARY_DIR}/octave/work/${module})
  file(MAKE_DIRECTORY ${work_dir})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${octave_CFLAGS}" "CXXFLAGS=${octave_CXXFLAGS}"
            ${TOOLBOX_MKOCTFILE} --mex ${include_flags} -o ${output} ${sources}
    DEPENDS ${sources} ${headers}
    WORKING_DIRECTORY ${work_dir}
    COMMENT "Building Octave module ${module}.mex" VERBATIM)
  list(APPEND octave_modules ${output})
endforeach()
add_custom_target(octave_modules ALL DEPENDS ${octave_modules})
