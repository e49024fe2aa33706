# Warnings for the project's own targets (not for generated or third-party code).
function(castora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)
endfunction()
