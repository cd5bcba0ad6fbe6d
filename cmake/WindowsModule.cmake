# The Windows x86-64 side of toolbox_add_module, for the mingw-w64 cross
# build: <file>.mexw64, a DLL whose export directory carries that file name
# and exports exactly mexFunction, importing libmex.dll, libmx.dll,
# KERNEL32.dll and msvcrt.dll in that order and nothing else. libgcc is
# linked in, pow comes from the toolchain's math runtime inside the module,
# counts are signed 32-bit (count_t) and the result is created through
# mxCreateDoubleMatrix_700.

# Modules whose Windows file differs from the module name.
set(TOOLBOX_WINDOWS_FILE_NAMES simPowCreep=simPowCreepW invPowCreep=invPowCreepW)

# Messages are formatted the C99 way (%llu, "inf", two-digit exponents) on
# both platforms, not msvcrt's way.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# No runtime DLL beyond the system's own: libgcc (and for the test programs
# libstdc++) are linked in.
add_link_options(-static-libgcc $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)

# Test programs and the runtime DLLs share one folder, where Windows looks
# for a program's DLLs first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_CROSSCOMPILING)
  # Test programs run under Wine, in a prefix of the build tree's own.
  set(TOOLBOX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-run.sh ${TOOLBOX_WINE_PREFIX})
endif()

function(toolbox_windows_file_name name out)
  set(file ${name})
  foreach(entry IN LISTS TOOLBOX_WINDOWS_FILE_NAMES)
    if(entry MATCHES "^${name}=(.+)$")
      set(file ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${file} PARENT_SCOPE)
endfunction()

function(toolbox_add_windows_module name)
  cmake_parse_arguments(PARSE_ARGV 1 MOD "WITHOUT_LIBMEX;WITHOUT_LIBM" "SOURCE" "")
  toolbox_windows_file_name(${name} file)
  # The .def file limits the exports to mexFunction; the linker names the
  # export directory after the output file.
  add_library(${name} MODULE ${MOD_SOURCE} ${TOOLBOX_GATEWAY_DIR}/mexFunction.def)
  target_include_directories(${name} PRIVATE ${TOOLBOX_GATEWAY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE MX_COMPAT_32)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file}
    SUFFIX ".mexw64"
    LINKER_LANGUAGE C
    LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OUTPUT_DIR})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  # Import order follows link order: libmex before libmx, then the
  # toolchain's runtime. WITHOUT_LIBM means nothing here: pow is linked in.
  set(libs)
  set(needed)
  if(NOT MOD_WITHOUT_LIBMEX)
    list(APPEND libs toolbox::mex)
    list(APPEND needed libmex.dll)
  endif()
  list(APPEND libs toolbox::mx)
  list(APPEND needed libmx.dll KERNEL32.dll msvcrt.dll)
  target_link_libraries(${name} PRIVATE ${libs})
  set_target_properties(${name} PROPERTIES TOOLBOX_NEEDED "${needed}")
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_MODULES ${name})
endfunction()
