# The model kit: builds a model executable from a model description (JSON, see
# docs/model-description.md) and a source file with the model's block routines.
#
#   tna_add_model(NAME target STEM VORN_SAT DESCRIPTION model.json SOURCES blocks.cpp
#                 [ACD_DESCRIPTION case.acd.json])
#
# The model-data writer turns the description into <STEM>.MDB and a header of
# the entry program's sizes; the executable's entry program writes them and
# calls the block source's
#   tna::ModelBlocks tna_model_blocks();
# With ACD_DESCRIPTION the analysis-case writer also writes <model name>.acd
# (the name inside the description decides the file name; ACD_FILE names it
# for the build). The files are written into the target's build folder.
set(TNA_MODEL_KIT_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tna_add_model)
  cmake_parse_arguments(M "" "NAME;STEM;DESCRIPTION;ACD_DESCRIPTION;ACD_FILE" "SOURCES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME})
  set(mdb ${out}/${M_STEM}.MDB)
  set(header ${out}/${M_NAME}_sizes.hpp)
  add_custom_command(
    OUTPUT ${mdb} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND mdb_writer ${M_DESCRIPTION} -o ${mdb} --flags-header ${header}
    DEPENDS mdb_writer ${M_DESCRIPTION}
    COMMENT "Writing the model data file of ${M_NAME}"
    VERBATIM)
  set(data ${mdb} ${header})
  if(M_ACD_DESCRIPTION)
    add_custom_command(
      OUTPUT ${out}/${M_ACD_FILE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND acd_writer ${M_ACD_DESCRIPTION} -o ${out}/${M_ACD_FILE}
      DEPENDS acd_writer ${M_ACD_DESCRIPTION}
      COMMENT "Writing the analysis-case file of ${M_NAME}"
      VERBATIM)
    list(APPEND data ${out}/${M_ACD_FILE})
  endif()
  add_custom_target(${M_NAME}_data DEPENDS ${data})
  add_executable(${M_NAME} ${TNA_MODEL_KIT_DIR}/model_entry.cpp ${M_SOURCES})
  set_target_properties(${M_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
  target_compile_definitions(${M_NAME} PRIVATE TNA_MODEL_SIZES_HEADER="${header}")
  target_link_libraries(${M_NAME} PRIVATE tna_driver)
  add_dependencies(${M_NAME} ${M_NAME}_data)
endfunction()
