# Test setup of the Windows cross build: GoogleTest built from Debian's
# sources with the cross compiler, and the Wine prefix the test programs run
# in (the emulator set in cmake/MexModule.cmake).
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Listing a program's tests under Wine took more than 60 s once while the
# Linux and sanitizer builds loaded every core.
set(TOOLBOX_GTEST_DISCOVERY TEST_PREFIX windows. DISCOVERY_TIMEOUT 300)
set(TOOLBOX_TEST_PREFIX windows.)

# Creating the Wine prefix takes a while: it is done once while building,
# before test discovery runs the first program under Wine.
add_custom_command(OUTPUT ${TOOLBOX_WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
  COMMENT "Creating the Wine prefix" VERBATIM)
add_custom_target(wine_prefix DEPENDS ${TOOLBOX_WINE_PREFIX}/system.reg)
