# Turns a texts file (UTF-8) into a C++ source that defines every text as
# its GBK bytes, written as escapes: any compiler builds it whatever its
# execution character set, and the bytes are those iconv gives, as the
# callers have always received them.
#
#   cmake -DIN=texts.txt -DOUT=texts_gbk.cpp -DICONV=/usr/bin/iconv
#         -DNAMESPACE=trelda::text -DHEADER=cardtx/texts.h -P gbk_texts.cmake
#
# One text a line: its name, blanks, then the text to the end of the line.
# A name with an index, "kNations[01]", makes an entry of a table instead:
# the entries of a table come in index order without gaps, and the indices
# below the first one are empty texts. The table "kX" is defined as
# "const char* const kX[]" with "const int kXCount".
if(NOT NAMESPACE)
  set(NAMESPACE trelda::text)
endif()
if(NOT HEADER)
  set(HEADER cardtx/texts.h)
endif()
file(STRINGS "${IN}" lines ENCODING UTF-8)
set(definitions "")
set(names "")
set(tables "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^(k[A-Za-z0-9]+)(\\[([0-9]+)\\])?[ \t]+([^ \t].*)$")
    message(FATAL_ERROR "${IN}: not a name and a text: '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(index "${CMAKE_MATCH_3}")
  file(WRITE "${OUT}.utf8" "${CMAKE_MATCH_4}")
  execute_process(COMMAND "${ICONV}" -f UTF-8 -t GBK "${OUT}.utf8"
                  OUTPUT_FILE "${OUT}.gbk" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${IN}: ${name}${CMAKE_MATCH_2} has no GBK form")
  endif()
  file(READ "${OUT}.gbk" hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  if(index STREQUAL "")
    string(APPEND definitions "const char ${name}[] = \"${escaped}\";\n")
    string(APPEND names "    ${name},\n")
    continue()
  endif()
  math(EXPR index "${index}")  # "01" is 1
  if(NOT DEFINED count_${name})
    list(APPEND tables ${name})
    set(count_${name} 0)
    set(entries_${name} "")
  endif()
  while(count_${name} LESS index)
    string(APPEND entries_${name} "    \"\",\n")
    math(EXPR count_${name} "${count_${name}} + 1")
  endwhile()
  if(NOT count_${name} EQUAL index)
    message(FATAL_ERROR "${IN}: ${name}[${index}] comes after entry ${count_${name}}; the entries go in order")
  endif()
  string(APPEND entries_${name} "    \"${escaped}\",\n")
  math(EXPR count_${name} "${count_${name}} + 1")
endforeach()
foreach(name IN LISTS tables)
  string(APPEND definitions "
const char* const ${name}[] = {
${entries_${name}}};
const int ${name}Count = ${count_${name}};
")
endforeach()
file(REMOVE "${OUT}.utf8" "${OUT}.gbk")
get_filename_component(source "${IN}" NAME)
file(WRITE "${OUT}.new" "// Generated from ${source} by gbk_texts.cmake: the texts in GBK.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

${definitions}
const char* const kAll[] = {
${names}};
const int kAllCount = static_cast<int>(sizeof kAll / sizeof kAll[0]);

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
