# The test files of a folder are compiled several to a unit (tests/CMakeLists.txt),
# so what one file declares at namespace scope would reach the files after it.
# Every test file therefore keeps its code in the namespace the build names
# for it alone, and this script checks each *.cpp of the given folders:
#  - it opens `namespace tna::testing::TNA_TEST_FILE_ID {`, and every
#    namespace it opens at the left margin is that one or an unnamed one
#    (`namespace x = ...;` aliases inside are its own);
#  - nothing before that namespace declares anything: only comments, blank
#    lines and preprocessor lines come before it (a using-directive, a
#    file-scope static function or an unnamed namespace there would reach
#    the files after it);
#  - a macro it defines is undefined again in it (or by the .def table it
#    includes, which undefines its own).
#
#   cmake "-DFOLDERS=<folder>|<folder>..." -P test_file_scope.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT FOLDERS)
  message(FATAL_ERROR "test_file_scope: FOLDERS is not set")
endif()
string(REPLACE "|" ";" folders "${FOLDERS}")
set(opener "namespace tna::testing::TNA_TEST_FILE_ID {")
set(faults "")
set(files 0)
foreach(folder IN LISTS folders)
  file(GLOB sources ${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR files "${files} + 1")
    # One list element per line: semicolons, brackets and backslashes, which
    # would join or split CMake's list elements, stand in as other marks
    # (restored in the messages).
    file(READ ${source} text)
    string(REPLACE "\\" "<tna-bs>" text "${text}")
    string(REPLACE ";" "<tna-sc>" text "${text}")
    string(REPLACE "[" "<tna-lb>" text "${text}")
    string(REPLACE "]" "<tna-rb>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(opened FALSE)
    set(in_comment FALSE)
    set(continued FALSE)
    set(defined "")
    set(undefined "")
    set(includes_def FALSE)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REPLACE "<tna-bs>" "\\" shown "${line}")
      string(REPLACE "<tna-sc>" ";" shown "${shown}")
      string(REPLACE "<tna-lb>" "[" shown "${shown}")
      string(REPLACE "<tna-rb>" "]" shown "${shown}")
      if(NOT opened AND NOT line MATCHES "^namespace ([A-Za-z_:]+) {")
        # Before the file's namespace: comments, blank lines and preprocessor
        # lines (with their continuations) only.
        set(was_continued ${continued})
        set(continued FALSE)
        if(in_comment)
          if(line MATCHES "\\*/")
            set(in_comment FALSE)
          endif()
          continue()
        elseif(was_continued OR line MATCHES "^[ \t]*#")
          if(line MATCHES "<tna-bs>$")
            set(continued TRUE)
          endif()
        elseif(line MATCHES "^[ \t]*/\\*")
          if(NOT line MATCHES "\\*/")
            set(in_comment TRUE)
          endif()
          continue()
        elseif(NOT line MATCHES "^[ \t]*(//.*)?$")
          string(APPEND faults "${source}:${number}: before the file's namespace, reaches the files after it: ${shown}\n")
          continue()
        endif()
      endif()
      if(line MATCHES "^namespace ([A-Za-z_:]+) {")
        if(line STREQUAL opener)
          set(opened TRUE)
        else()
          string(APPEND faults "${source}:${number}: a namespace of its own other than the file's: ${shown}\n")
        endif()
      elseif(line MATCHES "^#[ ]*define[ ]+([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND defined ${CMAKE_MATCH_1})
      elseif(line MATCHES "^#[ ]*undef[ ]+([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND undefined ${CMAKE_MATCH_1})
      elseif(line MATCHES "^#[ ]*include[ ]+\".*\\.def\"")
        set(includes_def TRUE)
      endif()
    endforeach()
    if(NOT opened)
      string(APPEND faults "${source}: does not open `${opener}`\n")
    endif()
    foreach(macro IN LISTS defined)
      if(NOT macro IN_LIST undefined AND NOT includes_def)
        string(APPEND faults "${source}: the macro ${macro} stays defined for the files after it\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(files EQUAL 0)
  message(FATAL_ERROR "test_file_scope: no test file found in ${FOLDERS}")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "test_file_scope: test files that do not keep their names to themselves:\n${faults}")
endif()
message(STATUS "test_file_scope: ${files} test files keep their names to themselves")
