// The run driver's set-up: MAINA sizes and allocates the global data, runs
// LSETUP (job identity, print state, model load, the run's files, the
// analysis-case solution manager, the parameter-case and state files) and
// hands over to the run loop; LSETUP's failures print one fixed banner.
//
// A run that did not run never reports success: after any banner the run ends
// through FAILUR with exit status 1.
//
// What belongs to the subsystems above the store (the HDF5 library, the
// analysis-case solution manager, the run loop) and the state file dump are
// reached through the hooks below; their defaults suit a model without an
// analysis-case file and without parameter cases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tna {

// An output file of the run by what it is to the run ("Dump file", "GFF
// file") and its name; for a file the run also copies for a while beside the
// file the name leads to (a results file, which is compressed through such a
// copy: docs/results-file.md), the copy's suffix (io::copy_beside).
struct RunOutputFile {
  std::string role;
  std::string name;
  std::string copy_suffix = {};
};

struct RunSetupHooks {
  // Opens the HDF5 library (MAINA step 1). Default: nothing.
  std::function<void()> hdf5_open;
  // The numbers of integer descriptor words and real values that the
  // analysis-case data file adds to the user arrays (sizing pass). Default: 0, 0.
  std::function<void(std::string_view model_name, std::int32_t& int_values, std::int32_t& real_values)>
      acd_array_value_counts;
  // Opens the analysis-case solution manager and loads its static heat fluxes.
  // Default: nothing.
  std::function<void(std::string_view model_name)> acds_open_and_load;
  // Writes the loaded model state to the state file on the unit (status 0 on
  // success). Default: DMPCOM (state_file.hpp).
  std::function<void(int unit, std::int32_t& status)> dmpcom;
  // With a parameter-case file, open on its unit, before any output of the
  // run is emptied: prepares the run loop (reads the file and judges what it
  // can before the base run, reporting what it refuses) and adds to
  // `outputs` the per-case files the run will open, in the order it opens
  // them, for the set-up to check with its own. Status 0; else the run ends
  // there with the run loop's banner. Default: nothing, status 0.
  std::function<void(std::string_view model_name, std::vector<RunOutputFile>& outputs, std::int32_t& status)>
      prepare_run_loop;
  // Whether the run loop, once prepared, only checks the cases (the case
  // file's CHECK): it runs no block and writes no output, so the set-up opens
  // none of its own either - the progress-monitor, dump and trace files of an
  // earlier run stay as they were - but the state file, from which the cases
  // are applied. Default: false.
  std::function<bool()> cases_only_checked;
  // The run loop (base run and parameter cases). Default: run_base_case
  // (run_loop.hpp), the base run alone.
  std::function<void(std::int32_t par_present, std::string_view model_name, std::int32_t& status)> run_loop;
};

RunSetupHooks& run_setup_hooks();
void reset_run_setup_hooks();

// Set-up statuses: 1 the model data file was not loaded; 3 another run of
// the model holds the folder, or an output was refused before any was
// emptied; 4 the state dump failed; 5 the run loop's preparation refused the
// parameter-case file; other non-zero values are I/O statuses of failed
// file operations. Each failure has printed its message.
//
// One run of a model at a time in a folder: before it opens any file of its
// own, the set-up takes the lock of the model's progress-monitor file
// (runtime/run_lock.hpp), which it holds until the close-down has finished
// every file. A second run finds it held and ends there, naming the folder
// and the model, without touching a file. The run's own files are opened
// "REPLACE": nothing an earlier run left in them stays. Before the first of
// them is emptied, a parameter-case file is judged (prepare_run_loop) and
// every output the run will open by a name known then - its own files and
// the per-case files the case file names - is checked: a refusal there
// leaves every file of an earlier run as it was.
void LSETUP(std::int32_t& par_present, std::string_view model_name, std::int32_t& status);

// The whole set-up and run. On success it returns after the run loop; after a
// set-up or run-loop failure it prints the banner of the status and ends the
// run through FAILUR (exit status 1). Without a model data file the
// analysis-case file is not sized: the missing model data file is what the run
// reports. It first installs the handlers of SIGTERM, SIGINT and SIGHUP
// (runtime/stop_signals.hpp): from then on such a signal stops the run at its
// next safe point.
void MAINA(std::string_view model_name);

// The banner lines of a status, as printed (leading and trailing empty lines
// included).
std::vector<std::string> setup_banner_lines(std::int32_t status);

}  // namespace tna
