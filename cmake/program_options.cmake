# The shipped programs (Ambrisk.exe, AmbriskCustomAct.exe) and their code:
# every target of common/, app/ and setup/ takes these options through
# ambrisk_program_options; the tests, the simulator and the benchmark's
# program keep the defaults. With mingw:
#   -ffunction-sections, --gc-sections: functions and constants nothing
#     calls or reads are left out of the image (most of the GUIDs of the
#     SDK's GUID libraries with them); not -fdata-sections, with which GCC
#     puts zero-initialised variables in .data, where they take file space;
#   -fno-exceptions -fno-asynchronous-unwind-tables: the programs' code
#     throws nothing and reports failures by its results, so no unwinder and
#     no unwind tables;
#   -fno-threadsafe-statics: the programs run their code on one thread;
#   -no-pthread: the posix thread flavour's runtime needs winpthreads only
#     for what the options above leave out (thread-safe statics, and the
#     exception runtime, which also brings in the C++ demangler for the
#     default terminate handler); any use of it becomes a link error rather
#     than a silent addition;
#   4096-byte file alignment: sections start on a page boundary in the file,
#     so Wine maps the image instead of copying every section into private
#     memory;
#   hardening: ASLR, DEP, terminal-server aware, subsystem 6.1 (Windows 7,
#     the oldest whose interfaces the programs use), and NO_SEH: GNU ld
#     cannot write a SafeSEH table, and the programs register no SEH handler
#     (dwarf unwinding, no exceptions, no __try), which tests/release checks;
#   reproducible: no link time stamp, and no build or source folder in the
#     objects.
set(AMBRISK_PROGRAM_COMPILE_OPTIONS "")
set(AMBRISK_PROGRAM_LINK_OPTIONS "")
if(MINGW)
  set(AMBRISK_PROGRAM_COMPILE_OPTIONS
    -ffunction-sections -fno-exceptions -fno-asynchronous-unwind-tables -fno-threadsafe-statics
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  set(AMBRISK_PROGRAM_LINK_OPTIONS
    -Wl,--gc-sections
    -no-pthread
    -Wl,--file-alignment=4096
    -Wl,--dynamicbase,--nxcompat,--tsaware,--no-seh
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
    -Wl,--no-insert-timestamp)
endif()
add_library(program_options INTERFACE)
target_compile_options(program_options INTERFACE ${AMBRISK_PROGRAM_COMPILE_OPTIONS})

# Gives target the shipped programs' options: the compile options through
# program_options, linked privately so they reach no other target; the link
# options only to the programs themselves (an interface's link options would
# pass from a static library to whatever links it, the tests included).
function(ambrisk_program_options target)
  target_link_libraries(${target} PRIVATE program_options)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${AMBRISK_PROGRAM_LINK_OPTIONS})
  endif()
endfunction()
