# The toolbox in GNU Octave. Included after every module is declared:
#
# - the help files (toolbox/*.m) are copied into TOOLBOX_OUTPUT_DIR;
# - every module of the global property TOOLBOX_MODULES is built once more,
#   from the same sources, as <name>.mex with Octave's `mkoctfile --mex`,
#   beside the .mexa64 files (the module sources then see Octave's mex.h);
# - the Octave tests run in octave-cli against both the Octave build and the
#   Linux .mexa64 files themselves, loaded into Octave as .mex files;
# - the demo and the user build script run as tests too.
get_property(toolbox_modules GLOBAL PROPERTY TOOLBOX_MODULES)

# The help files with what they need (toolbox/private), relative to
# TOOLBOX_HELP_DIR; the build script stays in the source tree, where the
# module sources are.
set(TOOLBOX_HELP_DIR ${PROJECT_SOURCE_DIR}/toolbox)
file(GLOB_RECURSE TOOLBOX_HELP_FILES CONFIGURE_DEPENDS RELATIVE ${TOOLBOX_HELP_DIR} ${TOOLBOX_HELP_DIR}/*.m)
list(REMOVE_ITEM TOOLBOX_HELP_FILES buildToolbox.m)

# Copies of the help files into a toolbox folder; appends them to outputs.
function(toolbox_copy_help_files folder outputs)
  set(copies ${${outputs}})
  foreach(file IN LISTS TOOLBOX_HELP_FILES)
    add_custom_command(OUTPUT ${folder}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${TOOLBOX_HELP_DIR}/${file} ${folder}/${file}
      DEPENDS ${TOOLBOX_HELP_DIR}/${file} VERBATIM)
    list(APPEND copies ${folder}/${file})
  endforeach()
  set(${outputs} ${copies} PARENT_SCOPE)
endfunction()

set(help_copies)
toolbox_copy_help_files(${TOOLBOX_OUTPUT_DIR} help_copies)
add_custom_target(toolbox_help ALL DEPENDS ${help_copies})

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
  set(octave_${var} "${octave_${var}} -ffp-contract=off -fno-fast-math")
endforeach()

set(octave_modules)
foreach(module IN LISTS toolbox_modules)
  get_target_property(source_dir ${module} SOURCE_DIR)
  get_target_property(sources ${module} SOURCES)
  get_target_property(include_dirs ${module} INCLUDE_DIRECTORIES)
  # The compiled sources only; link rules and the like are the MEX build's.
  list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp)$")
  set(abs_sources)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    list(APPEND abs_sources ${source})
  endforeach()
  set(include_flags)
  set(headers)
  foreach(dir IN LISTS include_dirs)
    list(APPEND include_flags -I${dir})
    file(GLOB dir_headers ${dir}/*.h ${dir}/*.hpp)
    list(APPEND headers ${dir_headers})
  endforeach()
  set(output ${TOOLBOX_OUTPUT_DIR}/${module}.mex)
  # mkoctfile puts the working directory on the include path, so it runs in
  # an empty one: no stand-in mex.h can shadow Octave's.
  set(work_dir ${CMAKE_BINARY_DIR}/octave/work/${module})
  file(MAKE_DIRECTORY ${work_dir})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env "CFLAGS=${octave_CFLAGS}" "CXXFLAGS=${octave_CXXFLAGS}"
            ${TOOLBOX_MKOCTFILE} --mex ${include_flags} -o ${output} ${abs_sources}
    DEPENDS ${abs_sources} ${headers}
    WORKING_DIRECTORY ${work_dir}
    COMMENT "Building Octave module ${module}.mex" VERBATIM)
  list(APPEND octave_modules ${output})
endforeach()
add_custom_target(octave_modules ALL DEPENDS ${octave_modules})

# The tests are declared where the top level enables testing.
if(NOT TOOLBOX_TESTS OR Matlab_ROOT_DIR)
  return()
endif()

# The Linux files in Octave: copied as .mex, with the help files, into a
# folder of their own. They need libmx.so and libmex.so, which here provide
# nothing but their sonames and libmx's version node v7.3; Octave, loaded
# first, supplies every MEX operation, mxCreateDoubleMatrix@v7.3 included.
set(octave_test_dir ${PROJECT_SOURCE_DIR}/tests/octave)
set(runtime_stub_dir ${CMAKE_BINARY_DIR}/octave/runtime-stub)
foreach(lib mx mex)
  add_library(octave_stub_${lib} SHARED ${octave_test_dir}/runtime_stub.c)
  set_target_properties(octave_stub_${lib} PROPERTIES
    OUTPUT_NAME ${lib} LIBRARY_OUTPUT_DIRECTORY ${runtime_stub_dir})
endforeach()
target_link_options(octave_stub_mx PRIVATE -Wl,--version-script=${octave_test_dir}/runtime_stub_mx.map)
set_target_properties(octave_stub_mx PROPERTIES LINK_DEPENDS ${octave_test_dir}/runtime_stub_mx.map)

set(linux_in_octave_dir ${CMAKE_BINARY_DIR}/octave/linux-modules)
set(linux_copies)
foreach(module IN LISTS toolbox_modules)
  set(copy ${linux_in_octave_dir}/${module}.mex)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${copy}
    DEPENDS ${module} VERBATIM)
  list(APPEND linux_copies ${copy})
endforeach()
toolbox_copy_help_files(${linux_in_octave_dir} linux_copies)
add_custom_target(octave_linux_modules ALL DEPENDS ${linux_copies} octave_stub_mx octave_stub_mex)

# Octave code for --eval; statements are separated by commas, since CMake
# would escape semicolons in function arguments.
# Every Octave test runs through runToolboxTest, which puts one toolbox
# folder on the path, makes sure each listed module is a compiled file there,
# and exits non-zero on any failure.
list(JOIN toolbox_modules "','" module_list)
set(module_cell "{'${module_list}'}")
set(octave_command ${TOOLBOX_OCTAVE} --norc --no-history --quiet --no-window-system)

function(toolbox_add_octave_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "EVAL;ENVIRONMENT")
  add_test(NAME ${name}
    COMMAND ${octave_command} --eval "addpath('${octave_test_dir}'); ${T_EVAL}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()

file(GLOB octave_tests CONFIGURE_DEPENDS ${octave_test_dir}/test*.m)
foreach(file IN LISTS octave_tests)
  get_filename_component(test ${file} NAME_WE)
  toolbox_add_octave_test(octave.${test}
    EVAL "runToolboxTest('${test}', '${TOOLBOX_OUTPUT_DIR}', ${module_cell})")
  toolbox_add_octave_test(octave_linux_modules.${test}
    EVAL "runToolboxTest('${test}', '${linux_in_octave_dir}', ${module_cell})"
    ENVIRONMENT LD_LIBRARY_PATH=${runtime_stub_dir})
endforeach()

toolbox_add_octave_test(octave_linux_modules.sameBitsAsOctaveBuild
  EVAL "compareBuilds('${TOOLBOX_OUTPUT_DIR}', '${linux_in_octave_dir}', ${module_cell})"
  ENVIRONMENT LD_LIBRARY_PATH=${runtime_stub_dir})

# The user build script, as a user would run it, into a folder of its own;
# its modules must be the ones CMake builds and give the same bits.
set(user_build_dir ${CMAKE_BINARY_DIR}/octave/user-build)
toolbox_add_octave_test(octave.buildToolbox
  EVAL "checkBuildScript('${TOOLBOX_HELP_DIR}', '${user_build_dir}', '${TOOLBOX_OUTPUT_DIR}', ${module_cell})")

set(demo_dir ${CMAKE_BINARY_DIR}/demo)
file(MAKE_DIRECTORY ${demo_dir})
toolbox_add_octave_test(octave.demo
  EVAL "addpath('${TOOLBOX_OUTPUT_DIR}', '${PROJECT_SOURCE_DIR}/examples'), creepDemo('${demo_dir}')")
