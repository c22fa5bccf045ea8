# The tests of the Windows build: GoogleTest built from the sources Debian's googletest package
# ships (/usr/src/googletest) with the same compiler, and every program run under wine through
# qx-wine, a script in the build folder that gives wine a prefix of that folder's own
# (wineprefix/, made by its first run), no display and no debug channels.
set(QX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources for the Windows build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# Its own build names the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(${QX_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)

set(QX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/qx-wine
     CONTENT "#!/bin/sh
# Runs a Windows program of this build under wine, in the build folder's own prefix.
export WINEPREFIX='${QX_WINE_PREFIX}' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY=
unset WAYLAND_DISPLAY
exec wine \"$@\"
"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)

# Starting wine costs a second or more, making a prefix many: each program runs whole, in
# QX_WINDOWS_SHARDS parts side by side (GoogleTest's sharding), not once per test. Before the first
# of them the fixture windows_prefix makes the prefix and starts its wine server, kept for a minute
# after its last program, so that the programs side by side do not each start one; it is ended
# after the last.
set(QX_WINDOWS_SHARDS 4 CACHE STRING "Parts each Windows test program runs in, side by side")
# The server and the services wine starts with the prefix are kept from the test's output, whose
# end ctest would otherwise wait for.
add_test(NAME windows.prefix
         COMMAND sh -c "mkdir -p '${QX_WINE_PREFIX}' && WINEPREFIX='${QX_WINE_PREFIX}' wineserver -p60 </dev/null >/dev/null 2>&1 && '${CMAKE_BINARY_DIR}/qx-wine' cmd /c exit 0 </dev/null >/dev/null 2>&1")
set_tests_properties(windows.prefix PROPERTIES FIXTURES_SETUP windows_prefix TIMEOUT 300)
add_test(NAME windows.prefix.end COMMAND sh -c "WINEPREFIX='${QX_WINE_PREFIX}' wineserver -k || true")
set_tests_properties(windows.prefix.end PROPERTIES FIXTURES_CLEANUP windows_prefix)
string(JOIN ":" QX_WINDOWS_FILTER ${QX_WINDOWS_SKIPPED})
function(qx_windows_unit_tests program)
  math(EXPR last "${QX_WINDOWS_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(name windows.${program}.${shard})
    add_test(NAME ${name} COMMAND ${CMAKE_BINARY_DIR}/qx-wine $<TARGET_FILE:${program}> --gtest_brief=1
             --gtest_filter=-${QX_WINDOWS_FILTER})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${QX_WINDOWS_SHARDS};GTEST_SHARD_INDEX=${shard};QX_BINARY=${CMAKE_BINARY_DIR}/qxvorn.exe;QX_SOURCE=${CMAKE_SOURCE_DIR}"
      FIXTURES_REQUIRED windows_prefix TIMEOUT 300)
  endforeach()
endfunction()
