# Every function the libraries define for the whole program (in namespace
# tna) is declared in a header: a helper that only its own file calls lives in
# an unnamed namespace there, so that no other file meets it under its name
# (a second helper of the same name elsewhere would be one function with two
# definitions). The check lists the libraries' external functions with nm and
# looks each one's name up among the words of the source tree's headers.
#
#   cmake -DNM=<nm> "-DLIBRARIES=<lib.a>|<lib.a>..." -DSOURCE_DIR=<repository> -P library_exports.cmake
cmake_minimum_required(VERSION 3.20)
foreach(variable NM LIBRARIES SOURCE_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "library_exports: ${variable} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" libraries "${LIBRARIES}")

# The words of the headers (tests and build folders aside).
file(GLOB_RECURSE headers ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.def)
set(words "")
foreach(header IN LISTS headers)
  if(header MATCHES "^${SOURCE_DIR}/(tests|build|bench)/")
    continue()
  endif()
  file(READ ${header} text)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" found "${text}")
  list(APPEND words ${found})
endforeach()
list(REMOVE_DUPLICATES words)

set(faults "")
set(checked 0)
foreach(library IN LISTS libraries)
  execute_process(COMMAND ${NM} -C --defined-only -g ${library} RESULT_VARIABLE status OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "library_exports: ${NM} ${library} failed: ${errors}")
  endif()
  string(REPLACE ";" "<semicolon>" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Functions (text symbols) of the project's namespace, by their name
    # without scope, template arguments or ABI tag.
    if(NOT line MATCHES "^[0-9a-f]+ T (tna::[^(]*)\\(")
      continue()
    endif()
    string(REGEX REPLACE "\\[abi:[a-z0-9]+\\]" "" qualified "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "<.*" "" name "${qualified}")
    string(REGEX REPLACE ".*::" "" name "${name}")
    if(name MATCHES "^(operator|~)" OR name STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT name IN_LIST words)
      get_filename_component(library_name ${library} NAME)
      string(APPEND faults "${library_name}: ${qualified}() is defined for the whole program, but no header declares "
                           "it: keep it in its file's unnamed namespace, or declare it in its header\n")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "library_exports: no function of namespace tna found in ${LIBRARIES}")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "library_exports: functions that reach every file under their names:\n${faults}")
endif()
message(STATUS "library_exports: ${checked} external functions, each declared in a header")
