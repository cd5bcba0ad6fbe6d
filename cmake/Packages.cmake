# `cmake --build build --target packages` writes one archive per platform
# into build/packages, each holding a ready toolbox/ folder: the compiled
# modules, the help files with Contents.m, README.md and LICENSE.
#
# The Windows modules come from a cross build; TOOLBOX_WINDOWS_MODULE_DIR
# names its folder of .mexw64 files (with TOOLBOX_WINDOWS on: the cross
# build inside this build). Without any there, the Windows archive is
# skipped with a message.
# With TOOLBOX_WINDOWS on, the cross build's folder is always taken, so a
# value cached by an earlier configure without it cannot point elsewhere.
set(TOOLBOX_WINDOWS_MODULE_DIR ${CMAKE_BINARY_DIR}-windows/toolbox CACHE PATH
  "Folder of the Windows .mexw64 modules for the Windows package")
if(TOOLBOX_WINDOWS)
  set(windows_module_dir ${TOOLBOX_WINDOWS_BUILD_DIR}/toolbox)
  set(windows_build windows)
else()
  set(windows_module_dir ${TOOLBOX_WINDOWS_MODULE_DIR})
  set(windows_build)
endif()
set(TOOLBOX_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
get_property(package_modules GLOBAL PROPERTY TOOLBOX_MODULES)

function(toolbox_add_package platform module_dir extension format)
  set(archive ${TOOLBOX_PACKAGE_DIR}/creep-toolbox-${PROJECT_VERSION}-${platform}.${format})
  add_custom_target(package_${platform}
    COMMAND ${CMAKE_COMMAND}
      -DMODULE_DIR=${module_dir} -DEXTENSION=${extension}
      -DHELP_DIR=${TOOLBOX_OUTPUT_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DSTAGE_DIR=${CMAKE_BINARY_DIR}/package-stage/${platform} -DARCHIVE=${archive}
      -P ${PROJECT_SOURCE_DIR}/cmake/makePackage.cmake
    COMMENT "Packaging the ${platform} toolbox" VERBATIM)
  add_dependencies(package_${platform} toolbox_help ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_PACKAGE_TARGETS package_${platform})
endfunction()

toolbox_add_package(linux ${TOOLBOX_OUTPUT_DIR} mexa64 tar.gz ${package_modules})
toolbox_add_package(windows ${windows_module_dir} mexw64 zip ${windows_build})
if(TARGET octave_modules)
  toolbox_add_package(octave ${TOOLBOX_OUTPUT_DIR} mex tar.gz octave_modules)
endif()
get_property(packages GLOBAL PROPERTY TOOLBOX_PACKAGE_TARGETS)
add_custom_target(packages DEPENDS ${packages})
