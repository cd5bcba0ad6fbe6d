# cmake -DMODULE_DIR=... -DEXTENSION=mexa64|mex|mexw64 -DHELP_DIR=...
#       -DSOURCE_DIR=... -DSTAGE_DIR=... -DARCHIVE=....tar.gz|.zip -P makePackage.cmake
#
# Stages toolbox/ with every MODULE_DIR/*.EXTENSION, the help files of
# HELP_DIR (with private/), README.md and LICENSE, and archives it. A
# module file whose name is a help file's name plus W (the Windows files of
# the power-creep modules) gets that help file under its own name, and every
# help file then refers to it by that name.
file(GLOB modules ${MODULE_DIR}/*.${EXTENSION})
if(NOT modules)
  message(STATUS "No *.${EXTENSION} files in ${MODULE_DIR}: ${ARCHIVE} skipped")
  return()
endif()

set(toolbox ${STAGE_DIR}/toolbox)
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${toolbox}/private)
file(COPY ${modules} DESTINATION ${toolbox})
file(GLOB help_files ${HELP_DIR}/*.m)
file(GLOB private_files ${HELP_DIR}/private/*.m)
file(COPY ${private_files} DESTINATION ${toolbox}/private)
file(COPY ${SOURCE_DIR}/README.md ${SOURCE_DIR}/LICENSE DESTINATION ${toolbox})

set(renames)
foreach(module IN LISTS modules)
  get_filename_component(name ${module} NAME_WE)
  string(REGEX REPLACE "W$" "" base ${name})
  if(NOT EXISTS ${HELP_DIR}/${name}.m AND EXISTS ${HELP_DIR}/${base}.m)
    list(APPEND renames ${base})
    list(REMOVE_ITEM help_files ${HELP_DIR}/${base}.m)
    list(APPEND help_files ${HELP_DIR}/${base}.m>${name})
  endif()
endforeach()

foreach(entry IN LISTS help_files)
  string(REPLACE ">" ";" entry "${entry}")
  list(GET entry 0 file)
  get_filename_component(name ${file} NAME_WE)
  list(LENGTH entry parts)
  if(parts EQUAL 2)
    list(GET entry 1 name)
  endif()
  file(READ ${file} text)
  foreach(base IN LISTS renames)
    string(TOUPPER ${base} upper)
    # Whole names only: a name already followed by W stays as it is.
    string(REGEX REPLACE "${base}([^A-Za-z0-9_])" "${base}W\\1" text "${text}")
    string(REGEX REPLACE "${upper}([^A-Za-z0-9_])" "${upper}W\\1" text "${text}")
  endforeach()
  file(WRITE ${toolbox}/${name}.m "${text}")
endforeach()

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archive_dir})
if(ARCHIVE MATCHES "\\.zip$")
  set(tar_args cf ${ARCHIVE} --format=zip)
else()
  set(tar_args cfz ${ARCHIVE} --format=gnutar)
endif()
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${tar_args} toolbox
  WORKING_DIRECTORY ${STAGE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not write ${ARCHIVE}")
endif()
message(STATUS "Wrote ${ARCHIVE}")
