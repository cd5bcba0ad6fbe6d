# toolbox_add_module(<name> SOURCE <file> [WITHOUT_LIBMEX] [WITHOUT_LIBM])
#
# One MEX module, written into TOOLBOX_OUTPUT_DIR. On Linux: <name>.mexa64,
# exporting exactly mexFunction and mexfilerequiredapiversion in version node
# MEX, needing libmx.so, libmex.so, libm.so.6, libpthread.so.0, libc.so.6 in
# that order (libmex and libm left out on request), and neither libstdc++ nor
# libgcc_s. On Windows: see WindowsModule.cmake.
set(TOOLBOX_GATEWAY_DIR ${CMAKE_CURRENT_LIST_DIR}/../gateway)
if(WIN32)
  set(TOOLBOX_MODULE_SUFFIX ".mexw64")
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsModule.cmake)
else()
  set(TOOLBOX_MODULE_SUFFIX ".mexa64")
endif()

# Modules are C++ sources linked by the C driver; without this CMake would
# append the C++ runtime to their link line.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

function(toolbox_add_module name)
  if(WIN32)
    toolbox_add_windows_module(${name} ${ARGN})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 MOD "WITHOUT_LIBMEX;WITHOUT_LIBM" "SOURCE" "")
  add_library(${name} MODULE ${MOD_SOURCE} ${TOOLBOX_GATEWAY_DIR}/c_mexapi_version.c)
  target_include_directories(${name} PRIVATE ${TOOLBOX_GATEWAY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # No exceptions or RTTI: modules must not need the C++ runtime, and they
  # are linked by the C driver so that it is not added.
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ${TOOLBOX_MODULE_SUFFIX}
    LINKER_LANGUAGE C
    POSITION_INDEPENDENT_CODE ON
    SKIP_BUILD_RPATH ON
    LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OUTPUT_DIR})
  # --no-as-needed keeps every listed library, in order, also where the
  # compiler defaults to --as-needed (Ubuntu); libpthread.so.0 is named
  # explicitly because a plain -lpthread adds nothing on current glibc.
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${TOOLBOX_GATEWAY_DIR}/mexFunction.map
    -Wl,--no-undefined -Wl,--no-as-needed)
  set(libs toolbox::mx)
  set(needed libmx.so)
  if(NOT MOD_WITHOUT_LIBMEX)
    list(APPEND libs toolbox::mex)
    list(APPEND needed libmex.so)
  endif()
  if(NOT MOD_WITHOUT_LIBM)
    list(APPEND libs -l:libm.so.6)
    list(APPEND needed libm.so.6)
  endif()
  list(APPEND libs -l:libpthread.so.0)
  list(APPEND needed libpthread.so.0 libc.so.6)
  target_link_libraries(${name} PRIVATE ${libs})
  # What the module's file must list as needed, in order, for the tests.
  set_target_properties(${name} PROPERTIES TOOLBOX_NEEDED "${needed}")
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_MODULES ${name})
endfunction()
