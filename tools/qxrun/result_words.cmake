# cmake -DIN=vomek_results.h -DOUT=reader_results.cpp -P result_words.cmake
#
# The reader library's results header is the one table of what each number
# means (its comments); qxrun's words are made from it, not kept apart.
file(STRINGS ${IN} lines)
set(family "")
set(rows "")
foreach(line IN LISTS lines)
  if(line MATCHES "^/\\* ---- (.+) -+ \\*/$")
    string(STRIP "${CMAKE_MATCH_1}" family)
  elseif(line MATCHES "^#define VOMEK_[A-Z0-9_]+ \\((-[0-9]+)\\)[ ]+/\\* (.+) \\*/$")
    set(value ${CMAKE_MATCH_1})
    set(meaning "${CMAKE_MATCH_2}")
    foreach(text family meaning)
      string(REPLACE "\\" "\\\\" ${text}_c "${${text}}")
      string(REPLACE "\"" "\\\"" ${text}_c "${${text}_c}")
    endforeach()
    string(APPEND rows "    {${value}, \"${family_c}\", \"${meaning_c}\"},\n")
  endif()
endforeach()
if(rows STREQUAL "")
  message(FATAL_ERROR "result_words: no results found in ${IN}")
endif()
file(WRITE ${OUT}.tmp "// Generated from reader/vomek_results.h by tools/qxrun/result_words.cmake.
#include \"result_words.h\"

const ReaderResult kReaderResults[] = {
${rows}};
const std::size_t kReaderResultCount = sizeof kReaderResults / sizeof kReaderResults[0];
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
