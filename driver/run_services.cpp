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
#include "runtime/hdf5_handles.hpp"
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
// last results file; DMPTMD names files after the current submodel. Nothing
// of the library's own reaches standard error: it prints no error stack
// (every caller reports a failure itself, with the system's reason), and it
// is ended only where it holds nothing. A call that failed on a full disk -
// the create, a write or the close of a results file, or of the copy that
// compresses one (the file then left uncompressed, as reported) - may leave
// a file in the library's hands where no identifier leads to it, unseen by
// the library's count of open objects; ending the library then prints a
// list of what it holds ("infinite loop closing library"), or crashes. So
// the library is ended only where none of its calls failed and it counts no
// open object; else the run ends with it open: every file of the run is
// closed or was reported, and the system releases what is left when the
// process ends. The library's own exit handler, which would end it all the
// same, never runs: the run ends through process_exit (runtime/process.hpp),
// which runs no exit handler.
void register_output_services() {
  run_setup_hooks().hdf5_open = [] {
    H5open();
    h5::note_failures_for_the_process();
  };
  frame_seams().hdf5_close = [] {
    tmd_close_all();
    if (!h5::call_failed() && H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) == 0) H5close();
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
