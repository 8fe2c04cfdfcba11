# The model kit: builds a model executable from a model description (JSON, see
# docs/model-description.md) and a source file with the model's block routines
# (see docs/model-kit.md).
#
#   tna_add_model(NAME target DESCRIPTION model.json SOURCES blocks.cpp ...
#                 ACD_DESCRIPTION case.acd.json [STEM stem] [ACD_FILE name.acd])
#
# Relative paths are taken from the calling folder. The model-data writer
# turns the description into <stem>.MDB and a header of the entry program's
# sizes; the executable's entry program writes them and calls the block
# source's
#   tna::ModelBlocks tna_model_blocks();
# (normally tna::kit::standard_blocks(), tools/model_kit/standard_blocks.hpp,
# compiled once for all models into the library tna_model_kit).
# The analysis-case writer writes the analysis-case file from ACD_DESCRIPTION,
# which is required: every run reads that file. The run looks for its files by
# the description's model name: <stem>.MDB (the name's first 8 characters up
# to the first blank) and <model name>.acd;
# both are derived from the description, and STEM and ACD_FILE, when given,
# must agree with them. Two models of one project may not share a stem; one
# model may be built into any number of targets. A model name that holds "/"
# or "\" or is ".." is refused (the model's files would lie outside its
# folder), and so is one that holds ";", "#", "<" or ">" (CMake cannot carry
# them in file names). The files and the executable go into the folder
# <build folder>/<target>.
#
# A writer that fails leaves neither its file nor that of an earlier
# description: the build stops, and the executable, run anyway, finds no
# model data file instead of running the earlier model.
#
# The executable is compiled with this project's options (deterministic
# floating point, warnings, and the sanitizers when they are on), also when
# the kit is called from another project that adds this one with
# add_subdirectory().

function(tna_add_model)
  cmake_parse_arguments(M "" "NAME;STEM;DESCRIPTION;ACD_DESCRIPTION;ACD_FILE" "SOURCES" ${ARGN})
  set(kit_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(tna_root "${kit_dir}/../.." ABSOLUTE)
  if(NOT M_NAME OR NOT M_DESCRIPTION OR NOT M_SOURCES)
    message(FATAL_ERROR "tna_add_model: NAME, DESCRIPTION and SOURCES are required")
  endif()
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  if(M_ACD_FILE AND NOT M_ACD_DESCRIPTION)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ACD_FILE is given without ACD_DESCRIPTION")
  endif()

  # Paths from the calling folder.
  cmake_path(ABSOLUTE_PATH M_DESCRIPTION BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  if(M_ACD_DESCRIPTION)
    cmake_path(ABSOLUTE_PATH M_ACD_DESCRIPTION BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endif()
  set(sources)
  foreach(source IN LISTS M_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND sources ${source})
  endforeach()
  foreach(file IN ITEMS ${M_DESCRIPTION} ${M_ACD_DESCRIPTION} ${sources})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "tna_add_model(${M_NAME}): ${file} does not exist")
    endif()
  endforeach()

  # The model name, and from it the file names the run looks for.
  file(READ ${M_DESCRIPTION} description)
  string(JSON model_name ERROR_VARIABLE json_error GET "${description}" model_name)
  # A description that does not parse: where, then what ("* Line 4, Column 16
  # <NL> Syntax error: ..." from the parser).
  if(json_error MATCHES "Line ([0-9]+), Column ([0-9]+)[ \t\r\n]*(Syntax error: )?([^\r\n]*)")
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ${M_DESCRIPTION}:${CMAKE_MATCH_1}:${CMAKE_MATCH_2}: syntax error: "
                        "${CMAKE_MATCH_4}")
  endif()
  if(json_error)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ${M_DESCRIPTION}: no model name (${json_error})")
  endif()
  string(REGEX REPLACE " +$" "" model_name "${model_name}")
  # The model's files are named by the model name, and CMake splits its lists
  # at ";" and takes no "#", "<" or ">" in the name of a file a build writes
  # (nor "$<...>", which it reads as an expression of its own).
  string(REGEX MATCH "[;#<>]" uncarried "${model_name}")
  if(NOT uncarried STREQUAL "")
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ${M_DESCRIPTION}: the model name \"${model_name}\" holds "
                        "\"${uncarried}\", which CMake cannot carry in the names of the files the build writes: give "
                        "the model a name without \";\", \"#\", \"<\" or \">\"")
  endif()
  # The run names its files by the model name, in the folder it runs in.
  if(model_name MATCHES "[/\\]" OR model_name STREQUAL "..")
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ${M_DESCRIPTION}: the model name \"${model_name}\" would lead the "
                        "model's files out of its folder: it may not hold \"/\" or \"\\\" nor be \"..\"")
  endif()
  string(SUBSTRING "${model_name}" 0 8 stem)
  string(FIND "${stem}" " " blank)
  if(blank GREATER_EQUAL 0)
    string(SUBSTRING "${stem}" 0 ${blank} stem)
  endif()
  if(stem STREQUAL "")
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ${M_DESCRIPTION}: the model name \"${model_name}\" gives no file stem")
  endif()
  if(M_STEM AND NOT M_STEM STREQUAL stem)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): STEM ${M_STEM} does not match the model name \"${model_name}\": "
                        "the run looks for ${stem}.MDB")
  endif()
  # Two models of one stem write one <stem>.MDB: in one folder the later
  # replaces the earlier, and the earlier's executable finds the other's data.
  # One model may be built into any number of targets (a solution or a run
  # length each): every target has a folder of its own.
  get_property(same_stem GLOBAL PROPERTY "TNA_MODEL_STEM ${stem}")
  get_property(same_stem_model GLOBAL PROPERTY "TNA_MODEL_STEM_NAME ${stem}")
  if(same_stem AND NOT same_stem_model STREQUAL model_name)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): the model name \"${model_name}\" gives the file stem ${stem}, as "
                        "does ${same_stem}: both models would write ${stem}.MDB, and run in one folder one would "
                        "read the other's; give them names that differ within their first 8 characters")
  endif()
  if(NOT same_stem)
    set_property(GLOBAL PROPERTY "TNA_MODEL_STEM ${stem}" "\"${model_name}\" of tna_add_model(${M_NAME})")
    set_property(GLOBAL PROPERTY "TNA_MODEL_STEM_NAME ${stem}" "${model_name}")
  endif()
  set(acd_file "${model_name}.acd")
  # Every run opens its analysis-case file at its start: without the
  # description there would be an executable that can never run.
  if(NOT M_ACD_DESCRIPTION)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ACD_DESCRIPTION is required: every run of the model reads its "
                        "analysis-case file ${acd_file}, which the analysis-case writer writes from that description "
                        "(docs/acd-description.md)")
  endif()
  if(M_ACD_FILE AND NOT M_ACD_FILE STREQUAL acd_file)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): ACD_FILE ${M_ACD_FILE} does not match the model name "
                        "\"${model_name}\": the run looks for ${acd_file}")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME})
  set(mdb ${out}/${stem}.MDB)
  set(header ${out}/${M_NAME}_sizes.hpp)
  # The files of an earlier description go before a writer runs: a writer that
  # refuses the description leaves none, so that the executable beside them
  # cannot run the earlier model.
  add_custom_command(
    OUTPUT ${mdb} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${mdb} ${header}
    COMMAND mdb_writer ${M_DESCRIPTION} -o ${mdb} --flags-header ${header}
    DEPENDS mdb_writer ${M_DESCRIPTION}
    COMMENT "Writing the model data file of ${M_NAME}"
    VERBATIM)
  set(data ${mdb} ${header})
  if(M_ACD_DESCRIPTION)
    add_custom_command(
      OUTPUT ${out}/${acd_file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/${acd_file}
      COMMAND acd_writer ${M_ACD_DESCRIPTION} -o ${out}/${acd_file}
      DEPENDS acd_writer ${M_ACD_DESCRIPTION}
      COMMENT "Writing the analysis-case file of ${M_NAME}"
      VERBATIM)
    list(APPEND data ${out}/${acd_file})
  endif()
  add_custom_target(${M_NAME}_data DEPENDS ${data})
  if(NOT TARGET tna_model_kit)
    message(FATAL_ERROR "tna_add_model(${M_NAME}): the model kit's library tna_model_kit is not defined: the kit "
                        "needs the project's libraries (add_subdirectory() of it after they are, or "
                        "TNA_PREBUILT_DIR of a build that holds it)")
  endif()
  add_executable(${M_NAME} ${kit_dir}/model_entry.cpp ${sources})
  set_target_properties(${M_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
  target_compile_definitions(${M_NAME} PRIVATE TNA_MODEL_SIZES_HEADER="${header}")
  # This project's compile and link options, which a calling project's folder
  # does not inherit.
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_OPTIONS)
    get_property(values DIRECTORY ${tna_root} PROPERTY ${property})
    if(values)
      if(property STREQUAL "COMPILE_OPTIONS")
        target_compile_options(${M_NAME} PRIVATE ${values})
      elseif(property STREQUAL "COMPILE_DEFINITIONS")
        target_compile_definitions(${M_NAME} PRIVATE ${values})
      else()
        target_link_options(${M_NAME} PRIVATE ${values})
      endif()
    endif()
  endforeach()
  target_link_libraries(${M_NAME} PRIVATE tna_model_kit tna_driver)
  add_dependencies(${M_NAME} ${M_NAME}_data)
endfunction()
