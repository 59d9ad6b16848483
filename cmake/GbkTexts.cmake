# qx_gbk_texts(<out var> <texts.txt> <namespace> <header>)
#
# The texts a library hands to its callers, turned from UTF-8 into GBK bytes
# at build time so that every compiler builds them (clang has no GBK
# execution character set). Sets <out var> to the generated source, which
# defines the texts of <texts.txt> in <namespace>; <header> declares them.
find_program(QX_ICONV iconv REQUIRED)
set(QX_GBK_TEXTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gbk_texts.cmake)

function(qx_gbk_texts var texts namespace header)
  get_filename_component(texts ${texts} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/texts_gbk.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${texts} -DOUT=${out} -DICONV=${QX_ICONV} -DNAMESPACE=${namespace}
      -DHEADER=${header} -P ${QX_GBK_TEXTS_SCRIPT}
    DEPENDS ${texts} ${QX_GBK_TEXTS_SCRIPT}
    COMMENT "GBK texts of ${header}")
  set(${var} ${out} PARENT_SCOPE)
endfunction()
