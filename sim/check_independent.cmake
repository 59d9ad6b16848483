# cmake -DSIM_DIR=<sim/> -P check_independent.cmake
#
# The simulator is written from the protocol, not from the libraries it
# checks: no source under sim/ (tests aside) may include anything of reader/
# or cardtx/, or the two would share their mistakes.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SIM_DIR OR NOT IS_DIRECTORY "${SIM_DIR}")
  message(FATAL_ERROR "check_independent: -DSIM_DIR=<the sim directory> is required")
endif()

file(GLOB_RECURSE sources RELATIVE ${SIM_DIR} ${SIM_DIR}/*.h ${SIM_DIR}/*.cpp ${SIM_DIR}/*.cmake
     ${SIM_DIR}/CMakeLists.txt)
set(found "")
set(checked 0)
foreach(f IN LISTS sources)
  if(f MATCHES "(^|/)tests/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SIM_DIR}/${f} lines REGEX "(reader|cardtx)/")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*/)?(reader|cardtx)/"
       OR line MATCHES "(add_subdirectory|target_link_libraries|include_directories)\\(.*(reader|cardtx|vomek|trelda|Vomek|Trelda)")
      string(APPEND found "  sim/${f}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "sim/ reaches into the libraries it checks:\n${found}")
endif()
message(STATUS "sim/: ${checked} files, none includes reader/ or cardtx/")
