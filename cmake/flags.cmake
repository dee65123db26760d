# Compiler settings shared by every target.

# Single-precision results are pinned: no contraction into fused multiply-add,
# no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)

set(VESK_WARNINGS -Wall -Wextra)
if(VESK_WERROR)
  list(APPEND VESK_WARNINGS -Werror)
endif()

# The toolkit comes in as an imported target, so its headers are system
# headers; the deprecation of the 1.2-model widgets we use on purpose is not
# a fault of ours either.
add_library(vesk_toolkit INTERFACE)
target_link_libraries(vesk_toolkit INTERFACE PkgConfig::GTK)
target_compile_options(vesk_toolkit INTERFACE -Wno-deprecated-declarations)

if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESK_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
