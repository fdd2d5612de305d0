# Configuring again must not touch an unchanged file: its new time would rebuild and relink.
function(_write_if_changed path)
  string(CONCAT content ${ARGN})
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

# add_program_resources(<target> RC <file.rc> [INCLUDE_DIRS dirs...] [DEPENDS files...])
#
# Compiles a resource script with windres. On Windows the result is linked into the program as
# usual; on the host the same .res is embedded as the program's own resource section, which the
# host platform layer parses (symbols simpc_program_res / simpc_program_res_end).
function(add_program_resources target)
  cmake_parse_arguments(R "" "RC" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  set(include_flags)
  foreach(dir IN LISTS R_INCLUDE_DIRS)
    list(APPEND include_flags "--include-dir=${dir}")
  endforeach()
  get_filename_component(rc_dir "${R_RC}" DIRECTORY)
  list(APPEND include_flags "--include-dir=${rc_dir}")
  if(WIN32)
    set(obj "${CMAKE_CURRENT_BINARY_DIR}/${target}_res.o")
    add_custom_command(OUTPUT "${obj}"
      COMMAND "${WINDRES}" ${include_flags} -i "${R_RC}" -O coff -o "${obj}"
      DEPENDS "${R_RC}" ${R_DEPENDS}
      COMMENT "Compiling resources of ${target}")
    set_source_files_properties("${obj}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE "${obj}")
  else()
    set(res "${CMAKE_CURRENT_BINARY_DIR}/${target}.res")
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_res.S")
    add_custom_command(OUTPUT "${res}"
      COMMAND "${WINDRES}" ${include_flags} -i "${R_RC}" -O res -o "${res}"
      DEPENDS "${R_RC}" ${R_DEPENDS}
      COMMENT "Compiling resources of ${target}")
    _write_if_changed("${asm}"
      "    .section .rodata\n"
      "    .balign 16\n"
      "    .global simpc_program_res\n"
      "simpc_program_res:\n"
      "    .incbin \"${res}\"\n"
      "    .global simpc_program_res_end\n"
      "simpc_program_res_end:\n"
      "    .byte 0\n"
      "    .section .note.GNU-stack,\"\",@progbits\n")
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${res}")
    target_sources(${target} PRIVATE "${asm}")
  endif()
endfunction()

# The programs' entries. A console program keeps its own main; its link wraps main, so that the
# C runtime's call reaches the platform's entry (winplat/console_entry.h), which runs the program's
# main: on the host inside the simulated PC, on both builds ending an exception that escapes it
# with one line and exit code 3. C++ lets no function of ours call main itself. A GUI program gets
# the host's entry that calls WinMain; on Windows WinMain is its entry.
function(add_program_entry target kind)
  if(kind STREQUAL "CONSOLE")
    target_link_options(${target} PRIVATE "LINKER:--wrap=main")
    target_link_libraries(${target} PRIVATE winplat_entry_console)
  elseif(NOT WIN32)
    target_link_libraries(${target} PRIVATE winplat_entry_gui)
  endif()
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()
