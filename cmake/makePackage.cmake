# cmake -DPACKAGE=matlab|octave -DMANIFEST=<file> -DSTAGE_DIR=<dir>
#       -DARCHIVE=<.zip|.tar.gz> -P makePackage.cmake
#
# Writes one archive with the user's README (packaging/README.md, which
# lists what each archive holds):
#   matlab: unpacking to creeptoolbox-<version>/, LICENSE and toolbox/,
#           holding the help files, every module's Linux file and its
#           Windows file (under its Windows name), and buildToolbox.m with
#           every module's sources and headers in the source tree's layout
#           beside toolbox/ (Eigen's in third_party/eigen3), so that
#           buildToolbox compiles them where no compiled file fits;
#   octave: unpacking to creeptoolbox-<version>/ too, a package in Octave's
#           format: DESCRIPTION, COPYING (the licence), NEWS, INDEX (the
#           categories of Contents.m), the help files of the plain-code
#           functions in inst/, and in src/ every module's sources and
#           headers with a Makefile that compiles them with mkoctfile --mex
#           into Octave's architecture folder together with the modules'
#           help files (src/help/), and Eigen's headers in
#           src/third_party/eigen3.
# MANIFEST, written by Packages.cmake, gives the toolbox's name (that of
# its Octave package) and the floating-point flags, and names the modules, their files and
# sources, and the help files. An archive newer than everything it is made
# of is left as it is.
include(${MANIFEST})

set(top ${PACKAGE_NAME}-${VERSION})
set(stage ${STAGE_DIR}/${top})
set(packaging ${SOURCE_DIR}/packaging)
set(help_paths)
foreach(file IN LISTS HELP_FILES)
  list(APPEND help_paths ${HELP_DIR}/${file})
endforeach()
# The demo of the whole workflow goes beside the functions, on the path.
set(demo ${SOURCE_DIR}/examples/creepDemo.m)
set(inputs ${CMAKE_CURRENT_LIST_FILE} ${MANIFEST} ${packaging}/README.md ${SOURCE_DIR}/LICENSE ${help_paths} ${demo})

if(PACKAGE STREQUAL "matlab")
  set(windows_files)
  set(missing)
  list(APPEND inputs ${SOURCE_DIR}/toolbox/buildToolbox.m ${SOURCE_DIR}/toolbox/windowsNames.txt
    ${SOURCE_DIR}/toolbox/functionSignatures.json)
  foreach(module IN LISTS MODULES)
    list(APPEND inputs ${${module}_LINUX_FILE})
    foreach(file IN LISTS ${module}_SOURCES ${module}_HEADERS)
      if(NOT file MATCHES "^third_party/")
        list(APPEND inputs ${SOURCE_DIR}/${file})
      endif()
    endforeach()
    list(APPEND windows_files ${${module}_WINDOWS_FILE})
    if(NOT EXISTS ${${module}_WINDOWS_FILE})
      list(APPEND missing ${${module}_WINDOWS_FILE})
    endif()
  endforeach()
  if(missing STREQUAL windows_files)
    # Without a cross build there is nothing for Windows: an archive for
    # Linux alone would promise what it does not hold.
    file(REMOVE ${ARCHIVE})
    message(STATUS "No Windows modules (cross build off, or not built): ${ARCHIVE} skipped")
    return()
  elseif(missing)
    message(FATAL_ERROR "Windows modules missing: ${missing}")
  endif()
  list(APPEND inputs ${windows_files})
elseif(PACKAGE STREQUAL "octave")
  list(APPEND inputs ${packaging}/DESCRIPTION ${packaging}/NEWS)
  foreach(module IN LISTS MODULES)
    foreach(file IN LISTS ${module}_SOURCES ${module}_HEADERS)
      if(NOT file MATCHES "^third_party/")
        list(APPEND inputs ${SOURCE_DIR}/${file})
      endif()
    endforeach()
  endforeach()
else()
  message(FATAL_ERROR "PACKAGE must be matlab or octave, not '${PACKAGE}'")
endif()

if(EXISTS ${ARCHIVE})
  set(changed)
  foreach(input IN LISTS inputs)
    # True also for equal time stamps, so that a change within the
    # resolution of the clock is never missed.
    if(${input} IS_NEWER_THAN ${ARCHIVE})
      set(changed ${input})
      break()
    endif()
  endforeach()
  if(NOT changed)
    message(STATUS "${ARCHIVE} is up to date")
    return()
  endif()
endif()

file(REMOVE_RECURSE ${STAGE_DIR})
file(READ ${packaging}/README.md readme)
string(REPLACE "<version>" ${VERSION} readme "${readme}")
file(WRITE ${stage}/README.md "${readme}")

# Every module's sources and headers into a folder, in the source tree's
# layout, and Eigen's headers with their copyright in third_party/eigen3.
function(copy_sources folder)
  foreach(module IN LISTS MODULES)
    foreach(file IN LISTS ${module}_SOURCES ${module}_HEADERS)
      if(NOT file MATCHES "^third_party/")
        configure_file(${SOURCE_DIR}/${file} ${folder}/${file} COPYONLY)
      endif()
    endforeach()
  endforeach()
  if(EIGEN_DIR)
    file(COPY ${EIGEN_DIR}/Eigen DESTINATION ${folder}/third_party/eigen3)
    foreach(notice /usr/share/doc/libeigen3-dev/copyright ${EIGEN_DIR}/../../share/doc/eigen3/COPYING.MPL2)
      if(EXISTS ${notice})
        configure_file(${notice} ${folder}/third_party/eigen3/COPYRIGHT COPYONLY)
        break()
      endif()
    endforeach()
  endif()
endfunction()

# The help files into a folder, keeping private/ and any other subfolder.
function(copy_help_files folder)
  foreach(file IN LISTS HELP_FILES)
    get_filename_component(subfolder ${folder}/${file} DIRECTORY)
    file(COPY ${HELP_DIR}/${file} DESTINATION ${subfolder})
  endforeach()
endfunction()

if(PACKAGE STREQUAL "matlab")
  file(COPY ${SOURCE_DIR}/LICENSE DESTINATION ${stage})
  copy_help_files(${stage}/toolbox)
  file(COPY ${demo} ${SOURCE_DIR}/toolbox/buildToolbox.m ${SOURCE_DIR}/toolbox/windowsNames.txt
    ${SOURCE_DIR}/toolbox/functionSignatures.json DESTINATION ${stage}/toolbox)
  foreach(module IN LISTS MODULES)
    file(COPY ${${module}_LINUX_FILE} ${${module}_WINDOWS_FILE} DESTINATION ${stage}/toolbox)
  endforeach()
  copy_sources(${stage})
  set(tar_args cf ${ARCHIVE} --format=zip)
else()
  file(READ ${packaging}/DESCRIPTION description)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
  string(REPLACE "<version>" ${VERSION} description "${description}")
  string(REPLACE "<date>" ${date} description "${description}")
  file(WRITE ${stage}/DESCRIPTION "${description}")
  configure_file(${SOURCE_DIR}/LICENSE ${stage}/COPYING COPYONLY)
  configure_file(${packaging}/NEWS ${stage}/NEWS COPYONLY)
  copy_help_files(${stage}/inst)
  file(COPY ${demo} DESTINATION ${stage}/inst)
  # A module's help file goes where the module goes, in the folder of its
  # architecture: Octave reads a compiled function's help text only from a
  # file of the same name beside it. Only they call private/notCompiled.
  set(module_help_files private/notCompiled.m)
  foreach(module IN LISTS MODULES)
    list(APPEND module_help_files ${module}.m)
  endforeach()
  file(MAKE_DIRECTORY ${stage}/src/help/private)
  foreach(file IN LISTS module_help_files)
    file(RENAME ${stage}/inst/${file} ${stage}/src/help/${file})
  endforeach()

  # INDEX: each heading of Contents.m directly followed by function lines
  # ("%   name - summary") is a category holding those functions.
  string(REGEX MATCH "Name: *([^\n]*)" name_line "${description}")
  set(name ${CMAKE_MATCH_1})
  string(REGEX MATCH "Title: *([^\n]*)" title_line "${description}")
  set(index "${name} >> ${CMAKE_MATCH_1}\n")
  file(STRINGS ${HELP_DIR}/Contents.m contents)
  set(heading)
  set(categories 0)
  foreach(line IN LISTS contents)
    if(line MATCHES "^%   +([A-Za-z][A-Za-z0-9_]*) +- ")
      if(heading)
        string(APPEND index "${heading}\n")
        set(heading)
        math(EXPR categories "${categories} + 1")
      elseif(categories EQUAL 0)
        message(FATAL_ERROR "Contents.m lists ${CMAKE_MATCH_1} before any heading")
      endif()
      string(APPEND index " ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^% ([^ ].*)$")
      set(heading "${CMAKE_MATCH_1}")
    else()
      set(heading)
    endif()
  endforeach()
  file(WRITE ${stage}/INDEX "${index}")

  # src/: the sources in the source tree's layout, and a Makefile with one
  # rule per module, flags and sources as in the CMake build of the Octave
  # modules.
  set(makefile [=[
# Compiles every module of the toolbox with Octave's mkoctfile --mex; pkg
# install runs it. Each module is written with its help file into
# ../inst/ARCH, which pkg install makes the package's folder for this
# architecture: Octave reads a compiled function's help text only from a
# file of the same name beside it. Written by the toolbox's build.
MKOCTFILE ?= mkoctfile
ARCH_DIR := ../inst/$(shell $(MKOCTFILE) -p CANONICAL_HOST_TYPE)-$(shell $(MKOCTFILE) -p API_VERSION)
# Octave's own flags, with every product and sum rounded on its own.
FP_FLAGS = <fp-flags>
export CFLAGS := $(shell $(MKOCTFILE) -p CFLAGS) $(FP_FLAGS)
export CXXFLAGS := $(shell $(MKOCTFILE) -p CXXFLAGS) $(FP_FLAGS)
]=])
  set(outputs)
  set(rules)
  foreach(module IN LISTS MODULES)
    set(output $(ARCH_DIR)/${module}.mex)
    list(APPEND outputs ${output})
    list(TRANSFORM ${module}_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE include_flags)
    list(JOIN include_flags " " include_flags)
    list(JOIN ${module}_SOURCES " " sources)
    list(JOIN ${module}_HEADERS " " headers)
    string(APPEND rules "\n${output}: ${sources} ${headers}\n"
      "\tmkdir -p $(ARCH_DIR)\n"
      "\t$(MKOCTFILE) --mex ${include_flags} -o $@ ${sources}\n")
  endforeach()
  foreach(file IN LISTS module_help_files)
    list(APPEND outputs $(ARCH_DIR)/${file})
  endforeach()
  string(APPEND rules "\n$(ARCH_DIR)/%.m: help/%.m\n\tmkdir -p $(@D)\n\tcp $< $@\n")
  copy_sources(${stage}/src)
  list(JOIN outputs " " outputs)
  string(APPEND makefile "OUTPUTS = ${outputs}\n\nall: $(OUTPUTS)\n${rules}\n"
    "clean:\n\trm -f $(OUTPUTS)\n\n.PHONY: all clean\n")
  string(REPLACE "<fp-flags>" "${FP_FLAGS}" makefile "${makefile}")
  file(WRITE ${stage}/src/Makefile "${makefile}")
  set(tar_args cfz ${ARCHIVE} --format=gnutar)
endif()

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archive_dir})
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${tar_args} ${top}
  WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not write ${ARCHIVE}")
endif()
message(STATUS "Wrote ${ARCHIVE}")
