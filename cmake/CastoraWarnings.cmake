# Warnings for the project's own targets (not for generated or third-party code).
function(castora_warnings target)
  # -Wshadow=local is GCC's (the clang fuzz tree does without it).
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                           -Wno-missing-field-initializers)
endfunction()
