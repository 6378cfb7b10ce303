# velmora_library(NAME <lib> SOURCES ... DEPENDS ...): one static library per subsystem folder.
function(velmora_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPENDS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPENDS})
endfunction()

# How long ctest lets each test run: cmake/TestTimeouts.cmake names the programs' times, sized
# for a busy machine; a test not named there gets VELMORA_TEST_TIMEOUT_DEFAULT.
include(${CMAKE_CURRENT_LIST_DIR}/TestTimeouts.cmake)

# velmora_test_timeout(<test> [SECONDS]): sets the test's TIMEOUT from SECONDS, else from
# cmake/TestTimeouts.cmake, else the default.
function(velmora_test_timeout test)
  if(ARGC GREATER 1)
    set(seconds ${ARGV1})
  elseif(DEFINED VELMORA_TEST_TIMEOUT_${test})
    set(seconds ${VELMORA_TEST_TIMEOUT_${test}})
  else()
    set(seconds ${VELMORA_TEST_TIMEOUT_DEFAULT})
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
endfunction()

# velmora_test(NAME <test> SOURCES ... DEPENDS ... [POSTGRES] [TIMEOUT seconds]): a Qt Test
# executable run offscreen. POSTGRES marks a test that runs a second time against the throwaway
# PostgreSQL cluster. A program that skips as a whole (QSKIP in initTestCase, e.g. for want of a
# server) is reported as skipped, not passed.
function(velmora_test)
  cmake_parse_arguments(ARG "POSTGRES" "NAME;TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE
    velmora_testenvironment velmora_testsupport ${ARG_DEPENDS} Qt6::Test)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set(labels sqlite)
  if(ARG_POSTGRES)
    list(APPEND labels postgres)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    SKIP_REGULAR_EXPRESSION "SKIP +: [A-Za-z_]+::initTestCase\\(\\)")
  velmora_test_timeout(${ARG_NAME} ${ARG_TIMEOUT})
endfunction()
