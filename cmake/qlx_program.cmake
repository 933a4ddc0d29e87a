# What every installed program shares: the project's version, its man page and its place in
# the install. A new program calls qlx_program(TARGET) and brings packaging/man/TARGET.1 (and,
# for a command-line program, its completions in packaging/completion).

# The installed read-only files (manual, example server list) as seen from the programs'
# folder. The build tree gets the same layout, so that a program started from build/bin finds
# them as an installed one does.
file(RELATIVE_PATH QLX_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/qlx)
cmake_path(ABSOLUTE_PATH QLX_DATA_FROM_BIN BASE_DIRECTORY ${CMAKE_BINARY_DIR}/bin NORMALIZE
           OUTPUT_VARIABLE QLX_BUILD_DATA_DIR)
set(QLX_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/qlx)

configure_file(${CMAKE_CURRENT_LIST_DIR}/qlx_version.h.in ${CMAKE_BINARY_DIR}/generated/qlx_version.h
               @ONLY)

function(qlx_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The compiler's version note is of no use in an installed program (Debian's strip drops
  # it too).
  if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")")
  endif()
  set(page ${PROJECT_SOURCE_DIR}/packaging/man/${target}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${target} needs its man page ${page}")
  endif()
  # Packages carry man pages compressed, reproducibly (no name or time stamp inside).
  set(gz ${CMAKE_BINARY_DIR}/man/${target}.1.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND sh -c "gzip -9nc '${page}' > '${gz}'"
                     DEPENDS ${page} VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY QLX_PROGRAMS ${target})
  # The command-line programs bring completions for bash, zsh and fish, where each shell looks
  # for the completions of packages.
  set(completion ${PROJECT_SOURCE_DIR}/packaging/completion)
  if(EXISTS ${completion}/bash/${target})
    install(FILES ${completion}/bash/${target}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    install(FILES ${completion}/zsh/_${target}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
    install(FILES ${completion}/fish/${target}.fish
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
    set_property(GLOBAL APPEND PROPERTY QLX_COMPLETED_PROGRAMS ${target})
  endif()
endfunction()
