# Warnings as errors everywhere, with gcc and clang alike; sanitizers for the
# native test builds.
add_compile_options(-Wall -Wextra -Werror -Wno-unused-parameter)
if(QX_SANITIZE AND QX_TSAN)
  message(FATAL_ERROR "QX_SANITIZE and QX_TSAN exclude each other: ThreadSanitizer runs alone")
endif()
if(QX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QX_FUZZ needs clang (libFuzzer): use the fuzz preset")
  endif()
  # Coverage for libFuzzer in everything the targets reach; the targets
  # themselves link the fuzzer's main (cmake/Fuzz.cmake).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# gcc 12 reports inserting a range into a short std::vector as out of bounds
# once it optimises (-Warray-bounds); a false report, kept as a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=array-bounds)
endif()
