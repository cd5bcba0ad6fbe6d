# The archives a user installs, written into build/packages by
# `cmake --build build --target packages` (packaging/README.md, their
# README, says what they hold):
#   creeptoolbox-<version>-matlab.zip: one toolbox folder for MATLAB on
#     Linux and Windows, every module's .mexa64 and .mexw64 file beside the
#     help files (target package_matlab);
#   creeptoolbox-<version>.tar.gz: the Octave package, whose modules
#     pkg install compiles from the sources it carries (target
#     package_octave).
# Every module of TOOLBOX_MODULES and every help file goes in. With the
# tests on, the packages are part of the default build, so that the package
# tests find them current; an archive newer than all it is made of is left
# as it is.
#
# The Windows modules come from a cross build: with TOOLBOX_WINDOWS on the
# one inside this build, otherwise the folder TOOLBOX_WINDOWS_MODULE_DIR;
# without them there, the default build skips the MATLAB archive with a
# message, and the target packages fails saying what is missing.
set(TOOLBOX_WINDOWS_MODULE_DIR ${CMAKE_BINARY_DIR}-windows/toolbox CACHE PATH
  "Folder of the Windows .mexw64 modules for the MATLAB package")
# With TOOLBOX_WINDOWS on, the cross build's folder is always taken, so a
# value cached by an earlier configure without it cannot point elsewhere.
if(TOOLBOX_WINDOWS)
  set(windows_module_dir ${TOOLBOX_WINDOWS_BUILD_DIR}/toolbox)
else()
  set(windows_module_dir ${TOOLBOX_WINDOWS_MODULE_DIR})
endif()
set(TOOLBOX_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
# MATLAB's ver reads the version from the second line of Contents.m.
file(STRINGS ${PROJECT_SOURCE_DIR}/toolbox/Contents.m contents_version REGEX "^% Version ")
if(NOT contents_version MATCHES "^% Version ${PROJECT_VERSION} [0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "toolbox/Contents.m: its line \"% Version ...\" must give ${PROJECT_VERSION} and a date "
    "(dd-Mmm-yyyy); it reads \"${contents_version}\"")
endif()
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
# The toolbox's one name, that of its Octave package, names both archives.
file(STRINGS ${packaging_dir}/DESCRIPTION package_name REGEX "^Name:")
string(REGEX REPLACE "^Name: *" "" package_name "${package_name}")
set(TOOLBOX_MATLAB_PACKAGE ${TOOLBOX_PACKAGE_DIR}/${package_name}-${PROJECT_VERSION}-matlab.zip)
set(TOOLBOX_OCTAVE_PACKAGE ${TOOLBOX_PACKAGE_DIR}/${package_name}-${PROJECT_VERSION}.tar.gz)
set(TOOLBOX_PACKAGE_NAME ${package_name})

# The manifest makePackage.cmake reads: the help files, and per module its
# file on each platform and its sources, include directories and headers,
# these relative to the source tree (the Octave package keeps its layout).
get_property(package_modules GLOBAL PROPERTY TOOLBOX_MODULES)
get_property(help_dir GLOBAL PROPERTY TOOLBOX_HELP_DIR)
get_property(help_files GLOBAL PROPERTY TOOLBOX_HELP_FILES)
list(JOIN TOOLBOX_FP_FLAGS " " fp_flags)
set(manifest "set(PACKAGE_NAME ${package_name})\nset(VERSION ${PROJECT_VERSION})\nset(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n")
string(APPEND manifest "set(FP_FLAGS \"${fp_flags}\")\n")
string(APPEND manifest "set(HELP_DIR \"${help_dir}\")\nset(HELP_FILES \"${help_files}\")\n")
string(APPEND manifest "set(MODULES \"${package_modules}\")\n")
foreach(module IN LISTS package_modules)
  toolbox_windows_name(${module} windows_name)
  toolbox_module_build_inputs(${module} sources include_dirs headers)
  string(APPEND manifest "set(${module}_LINUX_FILE \"${TOOLBOX_OUTPUT_DIR}/${module}.mexa64\")\n"
    "set(${module}_WINDOWS_FILE \"${windows_module_dir}/${windows_name}.mexw64\")\n")
  foreach(kind SOURCES INCLUDE_DIRS HEADERS)
    string(TOLOWER ${kind} var)
    set(relative)
    foreach(path IN LISTS ${var})
      # Eigen's headers go into the package as third_party/eigen3, the
      # headers of the folders its modules include from it among them.
      if(TOOLBOX_EIGEN_DIR AND path MATCHES "^${TOOLBOX_EIGEN_DIR}(/|$)")
        string(REPLACE "${TOOLBOX_EIGEN_DIR}" "third_party/eigen3" path "${path}")
        list(APPEND relative ${path})
        continue()
      endif()
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
      if(path MATCHES "^\\.\\./")
        message(FATAL_ERROR "${module}: ${path} lies outside the source tree, the Octave package cannot carry it")
      endif()
      list(APPEND relative ${path})
    endforeach()
    string(APPEND manifest "set(${module}_${kind} \"${relative}\")\n")
  endforeach()
endforeach()
# Eigen's folder, which the packages carry for the modules that use it.
if(TOOLBOX_EIGEN_DIR)
  string(APPEND manifest "set(EIGEN_DIR \"${TOOLBOX_EIGEN_DIR}\")\n")
endif()
set(manifest_file ${CMAKE_BINARY_DIR}/package-manifest.cmake)
file(CONFIGURE OUTPUT ${manifest_file} CONTENT "${manifest}" @ONLY)

function(toolbox_add_package package archive)
  add_custom_target(package_${package}
    COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DMANIFEST=${manifest_file}
      -DSTAGE_DIR=${CMAKE_BINARY_DIR}/package-stage/${package} -DARCHIVE=${archive}
      -P ${PROJECT_SOURCE_DIR}/cmake/makePackage.cmake
    COMMENT "Packaging the ${package} toolbox" VERBATIM)
  if(ARGN)
    add_dependencies(package_${package} ${ARGN})
  endif()
endfunction()

set(windows_build)
if(TOOLBOX_WINDOWS)
  set(windows_build windows)
endif()
toolbox_add_package(matlab ${TOOLBOX_MATLAB_PACKAGE} ${package_modules} ${windows_build})
toolbox_add_package(octave ${TOOLBOX_OCTAVE_PACKAGE})
if(TOOLBOX_TESTS AND NOT Matlab_ROOT_DIR)
  set(in_default_build ALL)
endif()
add_custom_target(package_archives ${in_default_build})
add_dependencies(package_archives package_matlab package_octave)
add_custom_target(packages
  COMMAND ${CMAKE_COMMAND} -E echo "Wrote ${TOOLBOX_OCTAVE_PACKAGE}"
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${TOOLBOX_MATLAB_PACKAGE} -DWINDOWS_DIR=${windows_module_dir}
    -P ${PROJECT_SOURCE_DIR}/cmake/requireMatlabPackage.cmake
  VERBATIM)
add_dependencies(packages package_archives)
