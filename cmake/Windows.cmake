# The 32-bit Windows build: static runtimes, DLLs with undecorated __stdcall
# exports, programs run under wine, and the end-to-end tests that reach the
# native simulator daemon through the test-only hid.dll and setupapi.dll.

# Nothing we ship may need libstdc++-6.dll, libgcc_s_dw2-1.dll or
# libwinpthread-1.dll beside it; -static only turns import libraries of those
# into archives, system DLLs stay imports.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
# Windows names libraries "X.dll", not "libX.dll".
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

# Every program of this tree runs under wine in the build's own prefix.
set(QX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QX_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${QX_WINE_RUN} @ONLY CONTENT [=[#!/bin/sh
# Generated: wine-run.sh with this build's prefix.
QX_WINE_PREFIX='@QX_WINE_PREFIX@' exec '@PROJECT_SOURCE_DIR@/cmake/wine-run.sh' "$@"
]=])
file(CHMOD ${QX_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_WINE_RUN})

find_program(QX_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
find_program(QX_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump REQUIRED)

# The simulator daemon of the native build, which the end-to-end tests start.
set(QX_NATIVE_SIMD ${CMAKE_SOURCE_DIR}/build/linux/bin/qx-simd
    CACHE FILEPATH "qx-simd of the native build, for the Windows end-to-end tests")

# What each of our DLLs must import, whatever its .def says: the reader
# library reaches the device only through hid.dll and SetupAPI; the
# transaction library reaches the reader only through Vomek.dll.
set(QX_REQUIRED_IMPORTS_Vomek
    hid.dll:HidD_GetHidGuid hid.dll:HidD_GetAttributes hid.dll:HidD_SetFeature hid.dll:HidD_GetFeature
    setupapi.dll:SetupDiGetClassDevsA setupapi.dll:SetupDiEnumDeviceInterfaces
    setupapi.dll:SetupDiGetDeviceInterfaceDetailA setupapi.dll:SetupDiDestroyDeviceInfoList)
set(QX_REQUIRED_IMPORTS_Trelda Vomek.dll:*)

# qx_windows_dll(<target> <def-file> [REQUIRE_IMPORTS dll:function|dll:* ...])
#
# Exports the functions the .def lists, by their undecorated names. The .def
# lists __stdcall functions decorated ("ICC_Reader_Open@4"); --kill-at strips
# the decoration from the export table, and the import library comes from
# dlltool -k, so that callers compiled against the decorated names bind to
# the undecorated exports. Adds the CTest test exports_<target>, which checks
# the export table against the .def and every import against a DLL that
# exists on Windows or is one of ours.
function(qx_windows_dll target def)
  cmake_parse_arguments(D "" "" "REQUIRE_IMPORTS" ${ARGN})
  get_filename_component(def ${def} ABSOLUTE)
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
  target_link_options(${target} PRIVATE ${def} -Wl,--kill-at)
  # Replaces the import library the linker wrote (its names lack the
  # decoration callers look for).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${QX_DLLTOOL} -k -d ${def} -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of $<TARGET_FILE_NAME:${target}> with undecorated names"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QX_WINDOWS_DLLS ${target})

  if(NOT D_REQUIRE_IMPORTS AND DEFINED QX_REQUIRED_IMPORTS_${target})
    set(D_REQUIRE_IMPORTS ${QX_REQUIRED_IMPORTS_${target}})
  endif()
  if(QX_TESTS)
    string(REPLACE ";" "," required "${D_REQUIRE_IMPORTS}")
    add_test(NAME exports_${target}
      COMMAND ${CMAKE_COMMAND}
        -DOBJDUMP=${QX_OBJDUMP}
        -DDLL=$<TARGET_FILE:${target}>
        -DDEF=${def}
        -DREQUIRED=${required}
        -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    set_tests_properties(exports_${target} PROPERTIES LABELS windows TIMEOUT 60)
  endif()
endfunction()

# Test-only hid.dll and setupapi.dll, and the tests of this layer; added last
# so that the libraries and GoogleTest exist by then.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/sim/winshim/winshim.cmake)

set(QX_WINE_E2E_DIR ${CMAKE_BINARY_DIR}/bin/wine-e2e)

# qx_add_wine_e2e_test(<name> SOURCES ... [LIBS ...] [ARGS ...] [SIMD_ARGS ...]
#                      [TIMEOUT s] [NO_DAEMON])
#
# A test program that uses the real Windows HID path: it is linked statically
# into bin/wine-e2e/, beside copies of the DLLs it uses and the simulator's
# hid.dll and setupapi.dll (never in bin/, where programs would load them).
# Each run starts the native qx-simd, points the DLLs at it through
# QX_SIM_ADDR and runs the program under wine with the two DLLs preferred
# over wine's own. A GoogleTest program is one CTest test. SIMD_ARGS go to
# the daemon ("--devices;2", "--identity;072E:90D4"); NO_DAEMON runs the
# program with the simulator's DLLs but nobody listening.
function(qx_add_wine_e2e_test name)
  cmake_parse_arguments(T "NO_DAEMON" "TIMEOUT" "SOURCES;LIBS;ARGS;SIMD_ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_link_options(${name} PRIVATE -static)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QX_WINE_E2E_DIR})
  add_dependencies(${name} qx_winshim_hid qx_winshim_setupapi)
  # The DLLs of the program (Vomek, Trelda, ...) are copied, not taken from
  # bin/, so that the program finds them beside the simulator's hid.dll.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      $<TARGET_RUNTIME_DLLS:${name}> $<TARGET_FILE:qx_winshim_hid> $<TARGET_FILE:qx_winshim_setupapi>
      ${QX_WINE_E2E_DIR}
    COMMAND_EXPAND_LISTS
    VERBATIM)
  set(flags "")
  if(T_NO_DAEMON)
    set(flags NO_DAEMON)
  endif()
  if(T_TIMEOUT)
    list(APPEND flags TIMEOUT ${T_TIMEOUT})
  endif()
  qx_add_wine_e2e_run(${name} ${name} ${flags} ARGS ${T_ARGS} SIMD_ARGS ${T_SIMD_ARGS})
endfunction()

# qx_add_wine_e2e_run(<test name> <program target> [ARGS ...] [SIMD_ARGS ...]
#                     [TIMEOUT s] [NO_DAEMON])
# One more CTest run of a program made by qx_add_wine_e2e_test, e.g. with a
# --gtest_filter, other daemon options or no daemon at all.
function(qx_add_wine_e2e_run test target)
  cmake_parse_arguments(T "NO_DAEMON" "TIMEOUT" "ARGS;SIMD_ARGS" ${ARGN})
  if(NOT QX_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(mode "")
  if(T_NO_DAEMON)
    set(mode --no-daemon)
  endif()
  # The script ends the program first, so that the daemon is always stopped.
  math(EXPR inner "${T_TIMEOUT} - 20")
  add_test(NAME ${test}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-e2e.sh
      --simd ${QX_NATIVE_SIMD} --wine-run ${QX_WINE_RUN} --timeout ${inner} ${mode} ${T_SIMD_ARGS}
      -- $<TARGET_FILE:${target}> ${T_ARGS}
    WORKING_DIRECTORY ${QX_WINE_E2E_DIR})
  set_tests_properties(${test} PROPERTIES LABELS "windows;wine-e2e" TIMEOUT ${T_TIMEOUT})
endfunction()
