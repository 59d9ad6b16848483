# libFuzzer targets (QX_FUZZ; clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer from the fuzz preset). Each target lies beside
# the code it fuzzes with its checked-in corpus and dictionary. The test
# suite replays the corpus and fuzzes each target for QX_FUZZ_SECONDS;
# scripts/fuzz.sh runs one target for as long as asked.

set(QX_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target fuzzes in the test suite")
# New inputs, crashes and the trace logs of the transaction library land
# here, one directory per target; the checked-in corpus is only read.
set(QX_FUZZ_WORK ${CMAKE_BINARY_DIR}/fuzz)

# Options of every run: a slow input is a hang (the libraries bound every
# wait, and the tests run on a virtual clock), and the report ends with the
# run's figures.
set(QX_FUZZ_OPTIONS -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# qx_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir> DICT <file>)
function(qx_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  get_filename_component(dict ${F_DICT} ABSOLUTE)
  set(work ${QX_FUZZ_WORK}/${name})
  file(MAKE_DIRECTORY ${work}/corpus)
  # What scripts/fuzz.sh needs to run the target.
  file(GENERATE OUTPUT ${QX_FUZZ_WORK}/targets/${name}
       CONTENT "FUZZER=$<TARGET_FILE:${name}>\nCORPUS=${corpus}\nDICT=${dict}\nWORK=${work}\n")
  if(NOT QX_TESTS)
    return()
  endif()
  # Every checked-in input once: the crashes found so far stay fixed.
  add_test(NAME ${name}_corpus
    COMMAND ${name} -runs=0 ${QX_FUZZ_OPTIONS} ${corpus}
    WORKING_DIRECTORY ${work})
  # A short bounded fuzz from the corpus; new inputs go to the build tree.
  add_test(NAME ${name}_fuzz
    COMMAND ${name} -max_total_time=${QX_FUZZ_SECONDS} -dict=${dict} -artifact_prefix=${work}/
            ${QX_FUZZ_OPTIONS} ${work}/corpus ${corpus}
    WORKING_DIRECTORY ${work})
  math(EXPR limit "${QX_FUZZ_SECONDS} * 3 + 120")
  set_tests_properties(${name}_corpus ${name}_fuzz PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
