# Test setup of the Windows cross build: GoogleTest built from Debian's
# sources with the cross compiler, test programs run under Wine (the
# emulator set in WindowsModule.cmake), and the PE contract of every module.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TOOLBOX_GTEST_DISCOVERY TEST_PREFIX windows. DISCOVERY_TIMEOUT 60)

if(CMAKE_CROSSCOMPILING)
  # Creating the Wine prefix takes a while: it is done once while building,
  # before test discovery runs the first program under Wine.
  add_custom_command(OUTPUT ${TOOLBOX_WINE_PREFIX}/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
    COMMENT "Creating the Wine prefix" VERBATIM)
  add_custom_target(wine_prefix DEPENDS ${TOOLBOX_WINE_PREFIX}/system.reg)
endif()

function(toolbox_windows_tests)
  if(TARGET wine_prefix)
    add_dependencies(kernel_tests wine_prefix)
    add_dependencies(module_tests wine_prefix)
  endif()
  get_property(modules GLOBAL PROPERTY TOOLBOX_MODULES)
  foreach(module IN LISTS modules)
    get_property(needed TARGET ${module} PROPERTY TOOLBOX_NEEDED)
    add_test(NAME windows.pe_contract.${module}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_module.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${module}> ${needed})
  endforeach()
endfunction()
