# Warnings as errors everywhere; sanitizers for the native test build.
add_compile_options(-Wall -Wextra -Werror -Wno-unused-parameter)
if(QX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
