# Test-only hid.dll and setupapi.dll that put the simulator daemon where the
# reader's driver would be, and the tests of the Windows system layer.
# Included by cmake/Windows.cmake once every other target exists. The DLLs
# are built into bin/wine-e2e/ only: beside a user program they would
# replace the system's own.
set(winshim_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(shim hid setupapi)
  add_library(qx_winshim_${shim} SHARED ${winshim_dir}/${shim}_shim.cpp)
  target_include_directories(qx_winshim_${shim} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(qx_winshim_${shim} PROPERTIES
    OUTPUT_NAME ${shim}
    RUNTIME_OUTPUT_DIRECTORY ${QX_WINE_E2E_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/winshim)
endforeach()
qx_windows_dll(qx_winshim_hid ${winshim_dir}/hid.def)
qx_windows_dll(qx_winshim_setupapi ${winshim_dir}/setupapi.def REQUIRE_IMPORTS hid.dll:QxSimList)
target_link_libraries(qx_winshim_hid PRIVATE ws2_32)
# setupapi.dll borrows hid.dll's connection to the daemon.
target_link_libraries(qx_winshim_setupapi PRIVATE qx_winshim_hid)

if(NOT QX_TESTS)
  return()
endif()

# The Windows system layer in-process under wine, with wine's own hid.dll.
qx_add_test(platform_windows_test SOURCES ${winshim_dir}/tests/platform_windows_test.cpp LIBS platform)

# The same layer against the simulator, through the test-only DLLs.
qx_add_wine_e2e_test(winshim_e2e_test
  SOURCES ${winshim_dir}/tests/winshim_e2e_test.cpp
  LIBS platform GTest::gtest
  SIMD_ARGS --devices 2
  ARGS --devices=2 --gtest_filter=-NoDaemon.*)
qx_add_wine_e2e_run(winshim_e2e_identity_test winshim_e2e_test
  SIMD_ARGS --identity 072E:90D4
  ARGS --devices=1 --identity=072E:90D4 --gtest_filter=-NoDaemon.*)
qx_add_wine_e2e_run(winshim_no_daemon_test winshim_e2e_test NO_DAEMON
  ARGS --gtest_filter=NoDaemon.*)

# The reader library as a Windows program loads it.
if(TARGET Vomek)
  qx_add_wine_e2e_test(vomek_e2e_test
    SOURCES ${winshim_dir}/tests/vomek_e2e_test.cpp
    LIBS Vomek GTest::gtest_main)
  # Everything the copy of Vomek.dll beside the simulator's DLLs imports
  # from them must exist there: wine would stub a missing one silently.
  add_test(NAME winshim_covers_Vomek
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QX_OBJDUMP} -DDLL=${QX_WINE_E2E_DIR}/Vomek.dll
      -DREQUIRED=hid.dll:*,setupapi.dll:* -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(winshim_covers_Vomek PROPERTIES LABELS windows TIMEOUT 60)
endif()
