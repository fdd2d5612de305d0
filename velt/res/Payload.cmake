# velt's payload: the files velt.rc carries as EXFLIE resources (cmake/Payload.cmake). With
# VELT_MAKER_PAYLOAD_DIR set, the maker's files are carried; the removal script is always ours.
#
# Defines VELT_PAYLOAD_DIR and VELT_PAYLOAD_FILES (cache entries, so that the tests' copy of velt's
# resources sees them too) and the target velt_payload.

set(VELT_PAYLOAD_DIR "${CMAKE_CURRENT_BINARY_DIR}/payload" CACHE INTERNAL "velt's payload folder")

set(_velt_maker_files
  nrviodll.dll NRVXu717FW.rom nrvfilter64.sys nrvfilter64.inf nrvfilter64.cat devconAMD64.exe vcruntime140.dll)

if(VELT_MAKER_PAYLOAD_DIR)
  payload_from_maker("${VELT_PAYLOAD_DIR}" VELT_MAKER_PAYLOAD_DIR ${_velt_maker_files})
else()
  payload_copy("${VELT_PAYLOAD_DIR}" "$<TARGET_FILE:nrviodll>" nrviodll.dll DEPENDS nrviodll)
  standin_firmware_image("${VELT_PAYLOAD_DIR}/NRVXu717FW.rom")
  standin_placeholder("${VELT_PAYLOAD_DIR}/nrvfilter64.sys" driver)
  standin_driver_inf("${VELT_PAYLOAD_DIR}/nrvfilter64.inf")
  standin_placeholder("${VELT_PAYLOAD_DIR}/nrvfilter64.cat" catalog)
  standin_placeholder("${VELT_PAYLOAD_DIR}/devconAMD64.exe" tool)
  standin_placeholder("${VELT_PAYLOAD_DIR}/vcruntime140.dll" runtime)
endif()
payload_copy("${VELT_PAYLOAD_DIR}" "${CMAKE_CURRENT_LIST_DIR}/RemoteUSB4.ps1" RemoteUSB4.ps1)

list(TRANSFORM _velt_maker_files PREPEND "${VELT_PAYLOAD_DIR}/" OUTPUT_VARIABLE _velt_payload_files)
list(APPEND _velt_payload_files "${VELT_PAYLOAD_DIR}/RemoteUSB4.ps1")
set(VELT_PAYLOAD_FILES "${_velt_payload_files}" CACHE INTERNAL "velt's payload files, built by velt_payload")
add_custom_target(velt_payload DEPENDS ${VELT_PAYLOAD_FILES})
