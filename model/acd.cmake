# The example's first analysis-case file, written by acd_writer from its
# committed description into this directory's build folder. Included by
# model/CMakeLists.txt.
if(TARGET acd_writer)
  set(TNA_EXAMPLE_ACD_DESCRIPTION ${CMAKE_CURRENT_LIST_DIR}/vorn_sat/acase01.acd.json)
  set(TNA_EXAMPLE_ACD_FILE ${CMAKE_CURRENT_BINARY_DIR}/VORN_SAT_ACASE01.acd)
  add_custom_command(
    OUTPUT ${TNA_EXAMPLE_ACD_FILE}
    # A writer that fails leaves no file of an earlier description behind.
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TNA_EXAMPLE_ACD_FILE}
    COMMAND acd_writer ${TNA_EXAMPLE_ACD_DESCRIPTION} -o ${TNA_EXAMPLE_ACD_FILE}
    DEPENDS acd_writer ${TNA_EXAMPLE_ACD_DESCRIPTION}
    COMMENT "Writing the example's analysis-case file VORN_SAT_ACASE01.acd"
    VERBATIM)
  add_custom_target(vorn_sat_acd ALL DEPENDS ${TNA_EXAMPLE_ACD_FILE})
endif()
