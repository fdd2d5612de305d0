# The generated resource source is written only when its content changes, so that configuring
# again rebuilds nothing. Run with -DWORK=<folder for the test's file>.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/Resources.cmake")

file(MAKE_DIRECTORY "${WORK}")
set(file "${WORK}/res.S")
file(REMOVE "${file}")

function(age_of_file out)
  execute_process(COMMAND touch -d "2000-01-01 00:00:00 UTC" "${file}" COMMAND_ERROR_IS_FATAL ANY)
  file(TIMESTAMP "${file}" stamp "%s" UTC)
  set(${out} "${stamp}" PARENT_SCOPE)
endfunction()

function(expect_content expected)
  file(READ "${file}" content)
  if(NOT content STREQUAL expected)
    message(FATAL_ERROR "content: '${content}', expected '${expected}'")
  endif()
endfunction()

_write_if_changed("${file}" "first\n" "part\n")
expect_content("first\npart\n")

age_of_file(old)
_write_if_changed("${file}" "first\n" "part\n")
file(TIMESTAMP "${file}" now "%s" UTC)
if(NOT now STREQUAL old)
  message(FATAL_ERROR "the same content was written again")
endif()

_write_if_changed("${file}" "second\n")
expect_content("second\n")
file(TIMESTAMP "${file}" now "%s" UTC)
if(now STREQUAL old)
  message(FATAL_ERROR "new content left the file's time as it was")
endif()
