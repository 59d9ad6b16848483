# Turns texts.txt (UTF-8) into a C++ source that defines every text as its
# GBK bytes, written as escapes: any compiler builds it whatever its
# execution character set, and the bytes are those iconv gives, as the
# callers have always received them.
#
#   cmake -DIN=texts.txt -DOUT=texts_gbk.cpp -DICONV=/usr/bin/iconv -P gbk_texts.cmake
file(STRINGS "${IN}" lines ENCODING UTF-8)
set(definitions "")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^(k[A-Za-z0-9]+)[ \t]+([^ \t].*)$")
    message(FATAL_ERROR "${IN}: not a name and a text: '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  file(WRITE "${OUT}.utf8" "${CMAKE_MATCH_2}")
  execute_process(COMMAND "${ICONV}" -f UTF-8 -t GBK "${OUT}.utf8"
                  OUTPUT_FILE "${OUT}.gbk" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${IN}: ${name} has no GBK form")
  endif()
  file(READ "${OUT}.gbk" hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND definitions "const char ${name}[] = \"${escaped}\";\n")
  string(APPEND names "    ${name},\n")
endforeach()
file(REMOVE "${OUT}.utf8" "${OUT}.gbk")
file(WRITE "${OUT}.new" "// Generated from texts.txt by gbk_texts.cmake: the texts in GBK.
#include \"cardtx/texts.h\"

namespace trelda::text {

${definitions}
const char* const kAll[] = {
${names}};
const int kAllCount = static_cast<int>(sizeof kAll / sizeof kAll[0]);

}  // namespace trelda::text
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
