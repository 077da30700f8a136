# kestrova_program_documents(TARGET): the manual page and the bash, zsh and
# fish completions of the program TARGET, written by the program from its
# option tables after each build of it (cmake/WriteDocuments.cmake) into the
# build's man/ and completions/ folders, and installed where man and the
# shells look for them.
find_program(KESTROVA_GZIP gzip REQUIRED)
set(KESTROVA_DOCUMENTS_DIR "${CMAKE_BINARY_DIR}")
function(kestrova_program_documents target)
  set(out "${KESTROVA_DOCUMENTS_DIR}")
  set(files "${out}/man/${target}.1" "${out}/man/${target}.1.gz"
            "${out}/completions/bash/${target}" "${out}/completions/zsh/_${target}"
            "${out}/completions/fish/${target}.fish")
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} -DOUT=${out}
            -DGZIP=${KESTROVA_GZIP} -P "${CMAKE_SOURCE_DIR}/cmake/WriteDocuments.cmake"
    DEPENDS ${target} "${CMAKE_SOURCE_DIR}/cmake/WriteDocuments.cmake"
    COMMENT "Writing the manual page and shell completions of ${target}"
    VERBATIM)
  add_custom_target(${target}_documents ALL DEPENDS ${files})
  install(FILES "${out}/man/${target}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${out}/completions/bash/${target}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
  install(FILES "${out}/completions/zsh/_${target}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
  install(FILES "${out}/completions/fish/${target}.fish"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")
  # The package's install test looks for them.
  set_property(GLOBAL APPEND PROPERTY KESTROVA_PACKAGE_EXPECTED_FILES
    "share/man/man1/${target}.1.gz" "share/bash-completion/completions/${target}"
    "share/zsh/vendor-completions/_${target}" "share/fish/vendor_completions.d/${target}.fish")
endfunction()
