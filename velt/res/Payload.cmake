# velt's payload: the files velt.rc carries as EXFLIE resources, gathered in one folder of the build
# tree (windres finds them there). By default they are the build's own stand-ins; with
# VELT_MAKER_PAYLOAD_DIR set, the maker's files are carried instead. The removal script is always
# ours.
#
# Defines VELT_PAYLOAD_DIR and VELT_PAYLOAD_FILES (cache entries, so that the tests' copy of velt's
# resources sees them too) and the target velt_payload.

set(VELT_PAYLOAD_DIR "${CMAKE_CURRENT_BINARY_DIR}/payload" CACHE INTERNAL "velt's payload folder")

function(_velt_payload_copy source name)
  add_custom_command(OUTPUT "${VELT_PAYLOAD_DIR}/${name}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${VELT_PAYLOAD_DIR}/${name}"
    DEPENDS "${source}" ${ARGN}
    COMMENT "Payload: ${name}")
endfunction()

set(_velt_maker_files
  nrviodll.dll NRVXu717FW.rom nrvfilter64.sys nrvfilter64.inf nrvfilter64.cat devconAMD64.exe vcruntime140.dll)

if(VELT_MAKER_PAYLOAD_DIR)
  foreach(_name IN LISTS _velt_maker_files)
    if(NOT EXISTS "${VELT_MAKER_PAYLOAD_DIR}/${_name}")
      message(FATAL_ERROR "VELT_MAKER_PAYLOAD_DIR: ${VELT_MAKER_PAYLOAD_DIR}/${_name} does not exist")
    endif()
    _velt_payload_copy("${VELT_MAKER_PAYLOAD_DIR}/${_name}" ${_name})
  endforeach()
else()
  _velt_payload_copy("$<TARGET_FILE:nrviodll>" nrviodll.dll nrviodll)
  standin_firmware_image("${VELT_PAYLOAD_DIR}/NRVXu717FW.rom")
  standin_placeholder("${VELT_PAYLOAD_DIR}/nrvfilter64.sys" driver)
  standin_driver_inf("${VELT_PAYLOAD_DIR}/nrvfilter64.inf")
  standin_placeholder("${VELT_PAYLOAD_DIR}/nrvfilter64.cat" catalog)
  standin_placeholder("${VELT_PAYLOAD_DIR}/devconAMD64.exe" tool)
  standin_placeholder("${VELT_PAYLOAD_DIR}/vcruntime140.dll" runtime)
endif()
_velt_payload_copy("${CMAKE_CURRENT_LIST_DIR}/RemoteUSB4.ps1" RemoteUSB4.ps1)

set(_velt_payload_files)
foreach(_name IN LISTS _velt_maker_files ITEMS RemoteUSB4.ps1)
  list(APPEND _velt_payload_files "${VELT_PAYLOAD_DIR}/${_name}")
endforeach()
set(VELT_PAYLOAD_FILES "${_velt_payload_files}" CACHE INTERNAL "velt's payload files, built by velt_payload")
add_custom_target(velt_payload DEPENDS ${VELT_PAYLOAD_FILES})
