# The check of test_file_scope.cmake on small test files of its own: each case
# is a folder holding one file, and the check must pass it or name the fault
# with the file and the line.
#
#   cmake -DWORK_DIR=<scratch folder> -P test_file_scope_cases.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT WORK_DIR)
  message(FATAL_ERROR "test_file_scope_cases: WORK_DIR is not set")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(failures 0)

# Writes the case's file and runs the check on its folder. EXPECTED is empty
# when the check must pass, else the text its refusal must hold after the
# file's name ("<file>:<EXPECTED>").
function(check_case name expected text)
  set(folder ${WORK_DIR}/${name})
  file(WRITE ${folder}/${name}.cpp "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDERS=${folder} -P ${CMAKE_CURRENT_LIST_DIR}/test_file_scope.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: expected to pass; exit status ${status}:\n${out}${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    # CMake wraps the lines of the check's message.
    string(REGEX REPLACE "[ \n]+" " " err_flat "${err}")
    string(FIND "${err_flat}" "${folder}/${name}.cpp:${expected}" at)
    if(status EQUAL 0 OR at LESS 0)
      message(SEND_ERROR "${name}: expected a refusal with \"${name}.cpp:${expected}\"; exit status ${status}:\n"
                         "${out}${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(opener "namespace tna::testing::TNA_TEST_FILE_ID {")
set(closer "}  // namespace tna::testing::TNA_TEST_FILE_ID\n")

# Comments, an include, a condition continued over two lines and a comment
# with an unmatched bracket before the namespace; helpers, static or not,
# inside it.
check_case(clean "" "// A test file [of its own.
/* A block
   comment; */
#include <string>
#if defined(A_FLAG) && \\
    defined(B_FLAG)
#endif

${opener}
namespace {
static int helper() { return 1; }
}  // namespace
int other() { return helper(); }
${closer}")

# A file-scope static function before the namespace lands beside the next
# file's helpers of the same name in their unit.
check_case(static_before "4: before the file's namespace" "// A test file.
#include <string>

static int helper() { return 1; }

${opener}
int other() { return helper(); }
${closer}")

# The same after a line whose bracket is not closed.
check_case(static_after_bracket "2: before the file's namespace" "// [ an interval [0, 1)
static int helper(const int (&a)[2]) { return a[0]; }
${opener}
${closer}")

check_case(unnamed_before "2: before the file's namespace" "#include <string>
namespace {
int helper() { return 1; }
}  // namespace
${opener}
${closer}")

check_case(using_before "2: before the file's namespace" "#include <string>
using namespace std;
${opener}
${closer}")

check_case(other_namespace "3: a namespace of its own" "#include <string>
${opener}
namespace helpers {
}
${closer}")

check_case(macro_left " the macro TWICE stays defined" "${opener}
#define TWICE(x) (2 * (x))
${closer}")

check_case(no_opener " does not open" "namespace {
}
")

if(failures GREATER 0)
  message(FATAL_ERROR "test_file_scope_cases: ${failures} case(s) not judged as expected")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "test_file_scope_cases: every case judged as expected")
