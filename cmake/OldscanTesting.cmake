# Test helpers. Every test is a Windows executable that ctest runs through
# tests/harness/wine-run, in a Wine prefix of its own with an Xvfb display.
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/OldscanPackages.cmake)

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# oldscan_wine_test(NAME name SOURCES src... [LIBS lib...] [DEPENDS target...]
#                   [PER_CASE] [TIMEOUT seconds] [RESOURCES file.rc...])
# PER_CASE registers every TEST() of the sources as a ctest test of its own, so
# each case gets a fresh prefix (end-to-end scenarios); otherwise the whole
# executable is one ctest test in one prefix.
set(OLDSCAN_RUN_COMPLETION_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../tests/support/RunCompletion.cpp)

function(oldscan_wine_test)
  cmake_parse_arguments(T "PER_CASE" "NAME;TIMEOUT" "SOURCES;LIBS;DEPENDS;RESOURCES" ${ARGN})
  # RunCompletion.cpp is compiled into every test program (a static library
  # would drop it, nothing refers to it): the harness fails a run without it.
  add_executable(${T_NAME} ${T_SOURCES} ${T_RESOURCES} ${OLDSCAN_RUN_COMPLETION_SOURCE})
  target_link_libraries(${T_NAME} PRIVATE oldscan_core oldscan_testsupport gtest_main ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(T_PER_CASE)
    gtest_add_tests(TARGET ${T_NAME} SOURCES ${T_SOURCES} TEST_LIST cases)
    set_tests_properties(${cases} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                         ENVIRONMENT_MODIFICATION OLDSCAN_EXPECT_COMPLETION=set:1)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                         ENVIRONMENT_MODIFICATION OLDSCAN_EXPECT_COMPLETION=set:1)
  endif()
endfunction()
