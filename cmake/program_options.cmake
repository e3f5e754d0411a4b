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
#     -fstack-protector-strong (AMBRISK_STACK_PROTECTOR), with the
#     load-configuration directory of common/load_config.c naming its canary
#     as the image's security cookie (docs/releasing.md has the measurements);
#   reproducible: no link time stamp, and no build or source folder in the
#     objects.
set(AMBRISK_PROGRAM_COMPILE_OPTIONS "")
set(AMBRISK_PROGRAM_LINK_OPTIONS "")
if(MINGW)
  set(AMBRISK_PROGRAM_COMPILE_OPTIONS
    -ffunction-sections -fno-exceptions -fno-asynchronous-unwind-tables
    $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  set(AMBRISK_PROGRAM_LINK_OPTIONS
    -Wl,--gc-sections
    -no-pthread
    -Wl,--file-alignment=4096
    -Wl,--dynamicbase,--nxcompat,--tsaware,--no-seh
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
    -Wl,--no-insert-timestamp)
endif()
option(AMBRISK_STACK_PROTECTOR "Build the shipped programs with -fstack-protector-strong" ON)
if(MINGW AND AMBRISK_STACK_PROTECTOR)
  list(APPEND AMBRISK_PROGRAM_COMPILE_OPTIONS -fstack-protector-strong)
  # At the link too, which brings in libssp's canary and its check.
  list(APPEND AMBRISK_PROGRAM_LINK_OPTIONS -fstack-protector-strong)
endif()
add_library(program_options INTERFACE)
target_compile_options(program_options INTERFACE ${AMBRISK_PROGRAM_COMPILE_OPTIONS})
if(MINGW AND AMBRISK_STACK_PROTECTOR)
  # The canary and the check of the protected code, for whatever links it:
  # the tests and benchmarks as well as the programs (static libssp).
  target_link_libraries(program_options INTERFACE ssp)
endif()

# Gives target the shipped programs' options: the compile options through
# program_options, linked privately so they reach no other target; the link
# options only to the programs themselves (an interface's link options would
# pass from a static library to whatever links it, the tests included).
function(ambrisk_program_options target)
  target_link_libraries(${target} PRIVATE program_options)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${AMBRISK_PROGRAM_LINK_OPTIONS})
    if(MINGW AND AMBRISK_STACK_PROTECTOR)
      ambrisk_load_config(${target})
    endif()
  endif()
endfunction()

# Links target with the load-configuration directory of common/load_config.c,
# whose security cookie is the stack protector's canary. Nothing refers to
# the structure, so the link is told to keep it (and fails when it is
# missing); this toolchain's ld does not fill the directory entry, which
# cmake/set-load-config does from the link map.
function(ambrisk_load_config target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/load_config.c)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -Wl,--require-defined=__load_config_used -Wl,-Map=${map})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/set-load-config
            $<TARGET_FILE:${target}> ${map}
    VERBATIM)
endfunction()
