# Turns the two version cache variables into the header the version resource includes.
function(oldscan_version_parts text out_commas)
  string(REPLACE "." ";" parts "${text}")
  list(LENGTH parts count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "Version '${text}' must have four parts")
  endif()
  string(REPLACE "." "," commas "${text}")
  set(${out_commas} "${commas}" PARENT_SCOPE)
endfunction()

oldscan_version_parts("${OLDSCAN_FILE_VERSION}" OLDSCAN_FILE_VERSION_COMMAS)
oldscan_version_parts("${OLDSCAN_PRODUCT_VERSION}" OLDSCAN_PRODUCT_VERSION_COMMAS)
configure_file(${CMAKE_SOURCE_DIR}/src/app/OldscanVersion.h.in ${CMAKE_BINARY_DIR}/generated/OldscanVersion.h @ONLY)
