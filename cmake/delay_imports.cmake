# Delay-loaded imports of the tray application: the DLLs it needs that are
# not on Windows' KnownDLLs list (gdiplus.dll, wtsapi32.dll). A static
# import of one of them is resolved by the loader before the program's first
# instruction, from the program's own folder first, where anyone who can
# write a file next to the program can put a DLL of that name. Delay-loaded,
# the DLL is loaded at the first call of one of its functions, after wWinMain
# has restricted the search to System32.
#
# ambrisk_delay_import(target dll) links target with an import library for
# dll whose functions go through the CRT's delay-load helper; it is made with
# dlltool --output-delaylib from the symbols of the toolchain's own import
# library, so every function of the DLL is there and the ordinary import
# library is never needed (the check of the built program fails on a static
# import outside the KnownDLLs).
function(ambrisk_delay_import target dll)
  find_library(import_library_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
  set(library ${CMAKE_CURRENT_BINARY_DIR}/delay/lib${dll}_delay.a)
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
            -DIMPORT_LIBRARY=${import_library_${dll}} -DDLL=${dll}.dll -DOUTPUT=${library}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_delay_library.cmake
    DEPENDS ${import_library_${dll}} ${PROJECT_SOURCE_DIR}/cmake/make_delay_library.cmake
    COMMENT "Delay-load import library for ${dll}.dll")
  add_custom_target(${target}_${dll}_delay DEPENDS ${library})
  add_dependencies(${target} ${target}_${dll}_delay)
  target_link_libraries(${target} PRIVATE ${library})
endfunction()
