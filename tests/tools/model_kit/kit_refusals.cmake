# Calls of tna_add_model() that the kit must refuse while the project is
# configured, each in a CMake script of its own (cmake -P): the call must
# fail with the kit's message, naming the target and what is wrong, before
# anything is built. The scratch folder is removed when every call was
# refused as expected, and kept for a look otherwise.
#
#   cmake -DTNA_SOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P kit_refusals.cmake
cmake_minimum_required(VERSION 3.20)
foreach(variable TNA_SOURCE_DIR WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "kit_refusals: ${variable} is not set")
  endif()
endforeach()

set(walkthrough ${TNA_SOURCE_DIR}/docs/model-kit)
# name | arguments after NAME | what the message must hold
set(cases
    "no_acd|DESCRIPTION ${walkthrough}/boxrad.json SOURCES ${walkthrough}/boxrad_blocks.cpp|tna_add_model(no_acd): ACD_DESCRIPTION is required: every run of the model reads its analysis-case file BOXRAD.acd"
    "acd_file_only|DESCRIPTION ${walkthrough}/boxrad.json SOURCES ${walkthrough}/boxrad_blocks.cpp ACD_FILE BOXRAD.acd|tna_add_model(acd_file_only): ACD_FILE is given without ACD_DESCRIPTION"
    # Two commas in the list of line 4: the value before the second is missing.
    "syntax_error|DESCRIPTION ${WORK_DIR}/broken.json ACD_DESCRIPTION ${walkthrough}/boxrad.acd.json SOURCES ${walkthrough}/boxrad_blocks.cpp|tna_add_model(syntax_error): ${WORK_DIR}/broken.json:4:28: syntax error: value, object or array expected.")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/broken.json "{\n  \"model_name\": \"BROKEN\",\n  \"main\": {\n    \"thermal_nodes\": [1, 2,, 3]\n  }\n}\n")

# The walkthrough's description under model names that would lead the run's
# files out of the model's folder (JSON texts of the names).
file(READ ${walkthrough}/boxrad.json boxrad)
set(k 0)
foreach(name_json [["../ESCMOD"]] [["A/B"]] [["..\\ESCMOD"]] [["/tmp/ESCMOD"]] [[".."]])
  math(EXPR k "${k} + 1")
  string(JSON described SET "${boxrad}" model_name "${name_json}")
  string(JSON bad_name GET "${described}" model_name)
  file(WRITE ${WORK_DIR}/name${k}.json "${described}")
  list(APPEND cases "name${k}|DESCRIPTION ${WORK_DIR}/name${k}.json SOURCES ${walkthrough}/boxrad_blocks.cpp \
ACD_DESCRIPTION ${walkthrough}/boxrad.acd.json|tna_add_model(name${k}): ${WORK_DIR}/name${k}.json: the model name \
\"${bad_name}\" would lead the model's files out of its folder")
endforeach()
set(failures 0)
# One call of the kit in a script of its own, which must fail with `expected`;
# a call that does not is counted in `failures`.
function(expect_refusal name arguments expected)
  set(script ${WORK_DIR}/${name}.cmake)
  file(WRITE ${script} "include(${TNA_SOURCE_DIR}/tools/model_kit/model_kit.cmake)\n"
                       "tna_add_model(NAME ${name} ${arguments})\n"
                       "message(STATUS \"tna_add_model(${name}) was accepted\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${script} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err_flat "${err}")
  string(FIND "${err_flat}" "${expected}" at)
  if(status EQUAL 0 OR at LESS 0)
    message(SEND_ERROR "${name}: expected a failure with \"${expected}\"; exit status ${status}, messages:\n${out}${err}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 arguments)
  list(GET fields 2 expected)
  expect_refusal(${name} "${arguments}" "${expected}")
endforeach()
# Model names that hold what CMake cannot carry in the names of the files a
# build writes: ";" would split the name and every path made from it, "#",
# "<" and ">" it refuses there, "$<1:X>" it would read as its own expression.
# (Kept out of the list above, which ";" would split.)
set(k 0)
foreach(name_json [["EBO;ARD"]] [["EBO#ARD"]] [["EBO<ARD"]] [["EBOARD>"]] [["EBO$<1:X>"]])
  math(EXPR k "${k} + 1")
  string(JSON described SET "${boxrad}" model_name "${name_json}")
  string(JSON bad_name GET "${described}" model_name)
  string(REGEX MATCH "[;#<>]" bad_character "${bad_name}")
  file(WRITE ${WORK_DIR}/uncarried${k}.json "${described}")
  expect_refusal(uncarried${k} "DESCRIPTION ${WORK_DIR}/uncarried${k}.json SOURCES ${walkthrough}/boxrad_blocks.cpp \
ACD_DESCRIPTION ${walkthrough}/boxrad.acd.json" "tna_add_model(uncarried${k}): ${WORK_DIR}/uncarried${k}.json: the \
model name \"${bad_name}\" holds \"${bad_character}\", which CMake cannot carry in the names of the files the build \
writes")
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "kit_refusals: ${failures} call(s) not refused as expected; their scripts are kept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
