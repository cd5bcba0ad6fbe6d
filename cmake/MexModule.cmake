# toolbox_add_module(<name> SOURCE <file> [WITHOUT_LIBM] [INCLUDE_DIRS <dir>...])
#
# One MEX module from one source, written into TOOLBOX_OUTPUT_DIR under its
# platform's file name. No exceptions, RTTI or guarded statics, and the C
# driver links it, so that no module needs the C++ runtime (a module over
# the standard containers takes the little it needs from
# gateway/cxxruntime.hpp). INCLUDE_DIRS are searched after the argument
# frame's (gateway/), the binary contract's (linkage/), the kernels' and the
# source's folders. The target's TOOLBOX_NEEDED property
# lists the libraries its file must need, in order, for the contract tests;
# the global property TOOLBOX_MODULES lists every module.
#
# Linux: <name>.mexa64, exporting exactly mexFunction and
# mexfilerequiredapiversion in version node MEX, needing libmx.so,
# libmex.so, libm.so.6 (left out WITHOUT_LIBM), libpthread.so.0 and
# libc.so.6 in that order.
#
# Windows (mingw-w64): <file>.mexw64, <file> being the module's Windows name
# (toolbox/windowsNames.txt); a DLL whose export directory carries that name
# and exports exactly mexFunction, importing libmex.dll, libmx.dll,
# KERNEL32.dll and msvcrt.dll in that order. libgcc and pow are linked in,
# counts are signed 32-bit (count_t) and results are created through
# mxCreateDoubleMatrix_700.
set(TOOLBOX_GATEWAY_DIR ${CMAKE_CURRENT_LIST_DIR}/../gateway)
set(TOOLBOX_LINKAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/../linkage)

# Modules are C++ sources linked by the C driver; without this CMake would
# append the C++ runtime to their link line.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

if(WIN32)
  set(TOOLBOX_MODULE_SUFFIX ".mexw64")
  # Messages are formatted the C99 way (%llu, "inf", two-digit exponents),
  # not msvcrt's way.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
  # No runtime DLL beyond the system's own: libgcc (and for the test
  # programs libstdc++) are linked in.
  add_link_options(-static-libgcc $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)
  # Test programs and the runtime DLLs share one folder, where Windows looks
  # for a program's DLLs first.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(CMAKE_CROSSCOMPILING)
    # Test programs run under Wine, in a prefix of the build tree's own.
    set(TOOLBOX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-run.sh ${TOOLBOX_WINE_PREFIX})
  endif()
else()
  set(TOOLBOX_MODULE_SUFFIX ".mexa64")
endif()

# The module's file name on Windows: its line in windowsNames.txt, or its own.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../toolbox/windowsNames.txt TOOLBOX_WINDOWS_NAMES REGEX "^[A-Za-z]")
function(toolbox_windows_name name out)
  set(file ${name})
  foreach(line IN LISTS TOOLBOX_WINDOWS_NAMES)
    if(line MATCHES "^${name}[ \t]+([A-Za-z0-9_]+)")
      set(file ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${file} PARENT_SCOPE)
endfunction()

function(toolbox_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 MOD "WITHOUT_LIBM" "SOURCE" "INCLUDE_DIRS")
  set(file ${name})
  if(WIN32)
    toolbox_windows_name(${name} file)
  endif()
  add_library(${name} MODULE ${MOD_SOURCE})
  target_include_directories(${name} PRIVATE ${TOOLBOX_GATEWAY_DIR} ${TOOLBOX_LINKAGE_DIR} ${TOOLBOX_KERNEL_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR} ${MOD_INCLUDE_DIRS})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file}
    SUFFIX ${TOOLBOX_MODULE_SUFFIX}
    LINKER_LANGUAGE C
    LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OUTPUT_DIR})
  # The sanitizers' runtime comes with the program that loads the module.
  if(NOT TOOLBOX_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(WIN32)
    # The .def file limits the exports to mexFunction; the linker names the
    # export directory after the output file. Imports follow link order:
    # libmex before libmx, then the toolchain's runtime.
    target_sources(${name} PRIVATE ${TOOLBOX_LINKAGE_DIR}/mexFunction.def)
    target_compile_definitions(${name} PRIVATE MX_COMPAT_32)
    target_link_libraries(${name} PRIVATE toolbox::mex toolbox::mx)
    set(needed libmex.dll libmx.dll KERNEL32.dll msvcrt.dll)
  else()
    target_sources(${name} PRIVATE ${TOOLBOX_LINKAGE_DIR}/c_mexapi_version.c)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON SKIP_BUILD_RPATH ON)
    # --no-as-needed keeps every listed library, in order, also where the
    # compiler defaults to --as-needed (Ubuntu); libpthread.so.0 is named
    # explicitly because a plain -lpthread adds nothing on current glibc.
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${TOOLBOX_LINKAGE_DIR}/mexFunction.map -Wl,--no-as-needed)
    set(libs toolbox::mx toolbox::mex)
    set(needed libmx.so libmex.so)
    if(NOT MOD_WITHOUT_LIBM)
      list(APPEND libs -l:libm.so.6)
      list(APPEND needed libm.so.6)
    endif()
    target_link_libraries(${name} PRIVATE ${libs} -l:libpthread.so.0)
    list(APPEND needed libpthread.so.0 libc.so.6)
  endif()
  set_target_properties(${name} PROPERTIES TOOLBOX_NEEDED "${needed}")
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_MODULES ${name})
endfunction()

# The compiled sources of a module (absolute), its include directories and
# the headers in them: what a build outside CMake needs to compile it from
# the same files (Octave's mkoctfile, the Octave package). Link rules and
# the like stay the MEX build's.
function(toolbox_module_build_inputs module sources_out include_dirs_out headers_out)
  get_target_property(source_dir ${module} SOURCE_DIR)
  get_target_property(sources ${module} SOURCES)
  get_target_property(include_dirs ${module} INCLUDE_DIRECTORIES)
  list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp)$")
  set(abs_sources)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    list(APPEND abs_sources ${source})
  endforeach()
  set(headers)
  foreach(dir IN LISTS include_dirs)
    file(GLOB dir_headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.hpp)
    list(APPEND headers ${dir_headers})
  endforeach()
  set(${sources_out} ${abs_sources} PARENT_SCOPE)
  set(${include_dirs_out} ${include_dirs} PARENT_SCOPE)
  set(${headers_out} ${headers} PARENT_SCOPE)
endfunction()
