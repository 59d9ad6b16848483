# cmake -DREADER=vomek_results.h -DTRELDA=trelda.h -DOUT=reader_results.cpp -P result_words.cmake
#
# The libraries' public headers are the one table of what each negative
# result means (the comments of their VOMEK_E_ and TRELDA_E_ defines);
# qxrun's words are made from them, not kept apart.
set(rows "")
foreach(header ${READER} ${TRELDA})
  file(STRINGS ${header} lines)
  set(family "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^/\\* ---- (.+) -+ \\*/$")
      string(STRIP "${CMAKE_MATCH_1}" family)
    elseif(line MATCHES "^#define (VOMEK|TRELDA)_[A-Z0-9_]+ \\((-[0-9]+)\\)[ ]+/\\* (.+) \\*/$")
      set(value ${CMAKE_MATCH_2})
      set(meaning "${CMAKE_MATCH_3}")
      foreach(text family meaning)
        string(REPLACE "\\" "\\\\" ${text}_c "${${text}}")
        string(REPLACE "\"" "\\\"" ${text}_c "${${text}_c}")
      endforeach()
      string(APPEND rows "    {${value}, \"${family_c}\", \"${meaning_c}\"},\n")
    endif()
  endforeach()
endforeach()
if(rows STREQUAL "")
  message(FATAL_ERROR "result_words: no results found in ${READER} ${TRELDA}")
endif()
file(WRITE ${OUT}.tmp "// Generated from reader/vomek_results.h and cardtx/trelda.h by tools/qxrun/result_words.cmake.
#include \"result_words.h\"

const ReaderResult kReaderResults[] = {
${rows}};
const std::size_t kReaderResultCount = sizeof kReaderResults / sizeof kReaderResults[0];
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
