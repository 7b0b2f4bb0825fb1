# Run by CPack once the packages' files are staged: takes the .comment and
# .note sections out of the programs, as Debian's own packaging does (the
# compiler's version strings; the build ID note stays, the debug symbols are
# found by it). CPack then moves the debug information into the dbgsym
# package and strips the rest.
find_program(VELLORAN_OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
  message(FATAL_ERROR "strip-notes: no program staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${VELLORAN_OBJCOPY} --remove-section=.comment --remove-section=.note
      ${program}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip-notes: objcopy failed on ${program}")
  endif()
endforeach()
