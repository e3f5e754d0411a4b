# Writes OUTPUT, an assembler file with a stub for every function of the
# import library IMPORT_LIBRARY: each returns 0 and is exported under the
# function's plain name (the DLL is linked with --kill-at).
execute_process(COMMAND ${NM} --defined-only ${IMPORT_LIBRARY}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n[0-9a-f]+ T _[A-Za-z0-9_]+@[0-9]+" entries "\n${symbols}")
set(text "  .text\n")
set(exports "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".* T _" "" name "${entry}")
  string(REGEX REPLACE ".*@" "" bytes "${name}")
  string(APPEND text "  .globl _${name}\n_${name}:\n  xorl %eax, %eax\n  ret $${bytes}\n")
  string(APPEND exports "  .ascii \" -export:${name}\"\n")
endforeach()
if(exports STREQUAL "")
  message(FATAL_ERROR "no functions in ${IMPORT_LIBRARY}")
endif()
file(WRITE ${OUTPUT} "${text}  .section .drectve\n${exports}")
