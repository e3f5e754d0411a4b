# Writes a delay-load import library for DLL with the functions of the
# ordinary import library IMPORT_LIBRARY (run by ambrisk_delay_import).
execute_process(COMMAND ${NM} --defined-only ${IMPORT_LIBRARY}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n[0-9a-f]+ T _[A-Za-z0-9_]+@[0-9]+" entries "\n${symbols}")
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".* T _" "" name "${entry}")
  string(APPEND definition "${name}\n")
endforeach()
if(definition STREQUAL "LIBRARY ${DLL}\nEXPORTS\n")
  message(FATAL_ERROR "no functions in ${IMPORT_LIBRARY}")
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT}.def "${definition}")
# --kill-at: the DLL exports each function by its plain name, the stdcall
# symbol keeps its @N. dlltool names its internal symbols after the output
# path, so it writes in the output's folder, under the bare file name: no
# build folder in the library.
get_filename_component(name ${OUTPUT} NAME)
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${name}.def --dllname ${DLL}
                        --output-delaylib ${name}
                WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
