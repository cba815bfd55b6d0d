# The Windows build of the dev preset (LISTTOOLS_WINDOWS): where mingw-w64 and wine are both
# installed, the programs are cross-compiled into LISTTOOLS_WINDOWS_BUILD (the dev preset gives
# the windows preset's build-windows, so that its ZIP is made from the very programs tested), and
# the program tests run a second time against the .exe files under wine (tests/CMakeLists.txt).
# Elsewhere this says why it is left out.

set(LISTTOOLS_WINDOWS_TESTS OFF)
if(NOT LISTTOOLS_WINDOWS OR WIN32 OR NOT LISTTOOLS_TESTS)
  return()
endif()

find_program(LISTTOOLS_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(LISTTOOLS_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(NOT LISTTOOLS_MINGW_CXX OR NOT LISTTOOLS_WINE)
  message(STATUS "Windows build and its tests under wine skipped: they need "
                 "x86_64-w64-mingw32-g++-posix (g++-mingw-w64-x86-64-posix) and wine64 (wine64)")
  return()
endif()
message(STATUS "Windows build with ${LISTTOOLS_MINGW_CXX}, tested under ${LISTTOOLS_WINE}")

# The Windows build tree; wine's prefix and scripts stay in windows/ of this build directory.
set(LISTTOOLS_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows CACHE PATH
    "Where the Windows programs are cross-compiled")
set(LISTTOOLS_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
include(ExternalProject)
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  PREFIX ${LISTTOOLS_WINDOWS_DIR}/cmake
  BINARY_DIR ${LISTTOOLS_WINDOWS_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DLISTTOOLS_WERROR=${LISTTOOLS_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  # Its progress goes to log files, shown only when it fails.
  LOG_CONFIGURE ON
  LOG_BUILD ON
  LOG_OUTPUT_ON_FAILURE ON)

find_program(LISTTOOLS_WINESERVER wineserver HINTS /usr/lib/wine REQUIRED)

# wine with a prefix of its own in the build directory, so that runs do not depend on the
# user's ~/.wine, and without its diagnostics on standard error.
set(LISTTOOLS_WINE_PREFIX ${LISTTOOLS_WINDOWS_DIR}/wine-prefix)
set(wine_environment [[export WINEPREFIX='@LISTTOOLS_WINE_PREFIX@' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=']])
set(LISTTOOLS_WINE_LAUNCHER ${LISTTOOLS_WINDOWS_DIR}/run-wine)
file(CONFIGURE OUTPUT ${LISTTOOLS_WINE_LAUNCHER} @ONLY CONTENT "#!/bin/sh
${wine_environment}
exec '@LISTTOOLS_WINE@' \"$@\"
")

# The first wine process of a prefix starts the wineserver and wine's services, and they keep
# that process's standard output and error open until they end: a test run that started them
# would wait seconds for its pipes to close. So the tests run under one wineserver started
# beforehand, detached from every pipe, with the prefix set up and the services running. A server
# still running for the prefix (left by a run that was cut short) serves as well.
set(LISTTOOLS_WINE_SESSION ${LISTTOOLS_WINDOWS_DIR}/wine-session)
file(CONFIGURE OUTPUT ${LISTTOOLS_WINE_SESSION} @ONLY CONTENT "#!/bin/sh
set -e
${wine_environment}
case \"$1\" in
start)
  mkdir -p \"$WINEPREFIX\"
  '@LISTTOOLS_WINESERVER@' -p120 </dev/null >/dev/null 2>&1 || true
  timeout 240 '@LISTTOOLS_WINE@' wineboot -i </dev/null >/dev/null 2>&1 ;;
stop)
  '@LISTTOOLS_WINESERVER@' -k || true ;;
esac
")
file(CHMOD ${LISTTOOLS_WINE_LAUNCHER} ${LISTTOOLS_WINE_SESSION}
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(LISTTOOLS_WINDOWS_TESTS ON)
