# Windows Installer packages for tests and demos, built on the host by wixl.
#
#   oldscan_wixl_package(NAME <file.msi> WXS <source.wxs> [DEFINES K=V...])
#
# Writes <file.msi> into the folder of the executables (build/bin), where the
# tests find it beside themselves. Each DEFINES entry becomes a wixl "-D K=V"
# ($(var.K) in the source). The package is built with the default target; its
# target is named msi_<file name without .msi, made a C identifier>, for
# add_dependencies / DEPENDS of the tests that install it.
find_program(OLDSCAN_WIXL wixl)
if(NOT OLDSCAN_WIXL)
  message(FATAL_ERROR "wixl not found: scripts/setup installs it (package wixl)")
endif()

function(oldscan_wixl_package)
  cmake_parse_arguments(P "" "NAME;WXS" "DEFINES" ${ARGN})
  if(NOT P_NAME OR NOT P_WXS)
    message(FATAL_ERROR "oldscan_wixl_package: NAME and WXS are required")
  endif()
  get_filename_component(source ${P_WXS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${P_NAME})
  set(defines)
  foreach(define ${P_DEFINES})
    list(APPEND defines -D ${define})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${OLDSCAN_WIXL} ${defines} -o ${output} ${source}
    DEPENDS ${source}
    COMMENT "wixl ${P_NAME}"
    VERBATIM)
  get_filename_component(stem ${P_NAME} NAME_WE)
  string(MAKE_C_IDENTIFIER "${stem}" stem)
  add_custom_target(msi_${stem} ALL DEPENDS ${output})
endfunction()
