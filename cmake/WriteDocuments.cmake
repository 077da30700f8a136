# Writes a program's manual page and its shell completion scripts, each asked
# of the program itself (--man, --completion SHELL), so that they follow its
# option tables:
#   cmake -DPROGRAM=<path> -DNAME=<name> -DOUT=<folder> -DGZIP=<gzip> -P WriteDocuments.cmake
# OUT/man/NAME.1 and NAME.1.gz (gzip -9n: the same tree makes the same bytes),
# OUT/completions/bash/NAME, zsh/_NAME, fish/NAME.fish.
function(ask_program out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} OUTPUT_FILE "${out}" RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${status}): ${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${OUT}/man" "${OUT}/completions/bash" "${OUT}/completions/zsh"
     "${OUT}/completions/fish")
ask_program("${OUT}/man/${NAME}.1" --man)
execute_process(COMMAND "${GZIP}" -9nc "${OUT}/man/${NAME}.1" OUTPUT_FILE "${OUT}/man/${NAME}.1.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${OUT}/man/${NAME}.1 failed")
endif()
ask_program("${OUT}/completions/bash/${NAME}" --completion bash)
ask_program("${OUT}/completions/zsh/_${NAME}" --completion zsh)
ask_program("${OUT}/completions/fish/${NAME}.fish" --completion fish)
