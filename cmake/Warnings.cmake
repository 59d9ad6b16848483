# Warnings as errors everywhere; sanitizers for the native test build.
add_compile_options(-Wall -Wextra -Werror -Wno-unused-parameter)
if(QX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# gcc 12 reports inserting a range into a short std::vector as out of bounds
# once it optimises (-Warray-bounds); a false report, kept as a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=array-bounds)
endif()
