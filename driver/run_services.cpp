#include "driver/run_services.hpp"

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/case_state.hpp"
#include "fluid/fgenfi.hpp"
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/link_services.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/files.hpp"
#include "frame/seams.hpp"
#include "heaters_acd/acds_manager.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "heaters_acd/interp_arrays.hpp"
#include "heaters_acd/submod.hpp"
#include "output/cyclic_report.hpp"
#include "output/dmptmd.hpp"
#include "output/tmd_file.hpp"
#include "output/tmd_variables.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "store/run_setup.hpp"
#include "store/store_reset.hpp"
#include "thermal/solution_seams.hpp"

namespace tna {

namespace {

// The thermal solutions read an event array's facts through APARS (in
// LEVTIM, the search for the next event time).
ArrayDescriptor array_descriptor(std::int32_t array) {
  std::array<std::int32_t, 8> dims{};
  ArrayDescriptor d;
  APARS(array, d.table_word, d.first_value, d.dimensions,
        Vec<std::int32_t>(dims.data(), static_cast<std::int64_t>(dims.size())), d.size, d.product, d.type_code,
        d.error_code, "LEVTIM");
  return d;
}

void register_thermal_services() {
  SolutionSeams& s = solution_seams();
  s.PRTWAR = [](std::int64_t node) { PRTWAR(static_cast<std::int32_t>(node)); };
  s.LPRCYC = LPRCYC;
  s.APARS = array_descriptor;
  s.FTYPEI = [](std::string_view fluid_name) { return FTYPEI(fluid_name); };
}

// The cyclic analysis takes the fluid nodes' link conductances and rates from
// the fluid network services; the single-phase solutions run from the
// execution block and under SOLCYC.
void register_fluid_services() {
  SolutionSeams& s = solution_seams();
  s.SGMCAL = SGMCAL;
  s.LFDTTM = LFDTTM;
  s.FGENFI = FGENFI;
  s.FLTNTS = FLTNTS;
  s.FLTMTS = FLTMTS;
  s.FLTNTF = FLTNTF;
}

// The results files: the HDF5 library opens with the run and closes after the
// last results file; DMPTMD names files after the current submodel. After a
// results file failed (a full disk), the library may hold a file it could not
// finish and can no longer release: closing the library then prints a list of
// what it holds on standard error, or worse, so the process ends with the
// library open (every file of the run is closed, or was reported). So it does
// whenever the library still holds a file once every results file is
// closed: the copy that compresses a results file, whose close failed on a
// disk that filled (reported as the file left uncompressed), stays in the
// library's hands, and closing the library crashed on it.
void register_output_services() {
  run_setup_hooks().hdf5_open = [] { H5open(); };
  frame_seams().hdf5_close = [] {
    tmd_close_all();
    if (!tmd_file_failed() && H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE) == 0) H5close();
  };
  dmptmd_seams().submodel_text = [](std::string_view option) {
    std::string text(kSubmodPathLength, ' ');
    SUBMOD(option, text);
    return text;
  };
}

// The run loop over the base run and the parameter cases.
void register_paramcase_services() {
  run_setup_hooks().prepare_run_loop = [](std::string_view model_name, std::vector<RunOutputFile>& outputs,
                                          std::int32_t& status) {
    par_prepare_run_loop(model_name, kUnitParameters, outputs, status);
  };
  run_setup_hooks().cases_only_checked = par_run_loop_checks_only;
  run_setup_hooks().run_loop = [](std::int32_t par_present, std::string_view model_name, std::int32_t& status) {
    PARAMX(par_present, model_name, status, kUnitState, kUnitParameters, kUnitCsv);
  };
  paramcase_seams().reset_case_state = reset_case_state;
}

}  // namespace

void register_run_services() {
  // The analysis-case solution manager: opened and loaded by the set-up,
  // closed by the close-down.
  acds_register_seams();
  register_output_services();
  register_thermal_services();
  register_fluid_services();
  register_paramcase_services();
}

void reset_all_for_tests() {
  store_reset_for_tests();
  thermal_reset_for_tests();
  htr_reset_for_tests();
  acds_reset_for_tests();
  tmd_reset_for_tests();
  tmv_reset_for_tests();
  dmptmd_reset_for_tests();
  par_reset_for_tests();
}

}  // namespace tna
