# A program's payload: the files its resource script carries, gathered in one folder of the build
# tree (windres finds them there). By default they are the build's own stand-ins; a folder with the
# maker's files carries those instead.

# payload_copy(<folder> <source> <name> [DEPENDS ...]): <source> copied into the payload as <name>.
function(payload_copy folder source name)
  cmake_parse_arguments(P "" "" "DEPENDS" ${ARGN})
  add_custom_command(OUTPUT "${folder}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${folder}/${name}"
    DEPENDS "${source}" ${P_DEPENDS}
    COMMENT "Payload: ${name}")
endfunction()

# payload_from_maker(<folder> <setting> <name>...): the named files copied from the folder that the
# cache entry <setting> names; a folder that lacks one stops the configuration.
function(payload_from_maker folder setting)
  foreach(name IN LISTS ARGN)
    set(source "${${setting}}/${name}")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "${setting}: ${source} does not exist")
    endif()
    payload_copy("${folder}" "${source}" ${name})
  endforeach()
endfunction()
