#include "store/run_setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "frame/run_end.hpp"
#include "runtime/iostat.hpp"
#include "runtime/run_lock.hpp"
#include "runtime/stop_signals.hpp"
#include "runtime/units.hpp"
#include "store/acd_arrays.hpp"
#include "store/model_load.hpp"
#include "store/run_loop.hpp"
#include "store/state_file.hpp"

namespace tna {

namespace {

constexpr std::int32_t kFileNameLength = 256;
constexpr int kFileKindsBuilt = 22;
// The set-up status of a folder held by another run, or of an output refused
// before any is emptied: the banner of a scratch file that could not be
// opened.
constexpr std::int32_t kSetupLockHeld = 3;
// The parameter-case file refused before the base run: the run loop's banner.
constexpr std::int32_t kSetupCasesRefused = 5;

std::string current_folder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string(".") : here.string();
}

// Where a run that ends at its set-up stood: the model and the stem its files
// are named by (the lock is the stem's: models whose names share their first
// eight characters share it).
std::string starting_the_run(std::string_view model, std::string_view monitor) {
  const std::string_view stem = monitor.substr(0, monitor.rfind('.'));
  return "Starting the run of model " + std::string(model) + ", files of stem " + std::string(stem);
}

constexpr std::string_view kLeavesEverything = "This run ends here and leaves every file in the folder as it is";
// The same, after a refusal's advice.
constexpr std::string_view kAndLeavesEverything = "this run ends here and leaves every file in the folder as it is";

// Why a monitor that cannot be locked is no lock: a link to no file, a
// folder, FIFO or device, or a file that cannot be opened (with the system's
// reason), with what the user can do: the message of the run that ends here.
std::string monitor_refusal(const std::string& monitor, std::string_view model, int taken) {
  const std::string doing = starting_the_run(model, monitor);
  if (is_not_regular_file(monitor)) {
    return not_regular_file_text(
        "Progress-monitor file", monitor, doing,
        "the run writes its progress there and keeps its lock on it: remove it. " + std::string(kLeavesEverything));
  }
  int lookup = 0;
  if (io::path_kind(monitor, &lookup) == io::PathKind::Unreachable) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(monitor, ec).string();
    return "Progress-monitor file " + monitor + " is a symbolic link to no file@" + doing + "@The link leads to \"" +
           target + "\": " + io::status_reason(lookup) + "; remove the link, or make the file it names. " +
           std::string(kLeavesEverything);
  }
  return "Progress-monitor file " + monitor + " cannot be opened: " + io::status_reason(taken) + "@" + doing + "@" +
         std::string(kLeavesEverything);
}

// Takes the lock that keeps a second run of the model out of this folder, on
// its progress-monitor file: every run writes it and no run removes it. False,
// after the message, when another run holds it, or when the monitor cannot
// be a lock (a link to no file, not a regular file, a file that cannot be
// opened): the run then ends before it opens a file of its own. A file system
// that keeps no locks lets the run go on unprotected, with a warning.
bool take_folder_lock(std::string_view model_name, std::string_view monitor_name) {
  const std::string monitor(text_trimmed(monitor_name));
  const int taken = io::run_lock_take(monitor);
  if (taken == io::kOk) return true;
  const std::string model(text_trimmed(model_name));
  if (taken == io::kLocked) {
    // The lock is the stem's: the other run may be of another model whose
    // name begins with the same eight characters.
    const std::string_view stem = std::string_view(monitor).substr(0, monitor.rfind('.'));
    ERRNEW("Another run with the file stem " + std::string(stem) + " holds the folder " + current_folder() + "@" +
               starting_the_run(model, monitor) + "@That run holds the lock on " + monitor +
               "; this run ends here and leaves every file in the folder as it is",
           1, 3, "LSETUP");
    return false;
  }
  const int error = taken - io::kErrnoBase;
  if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
    ERRNEW("Runs of model " + model + " in this folder cannot be kept apart@Starting the run@File name = \"" + monitor +
               "\": " + io::status_reason(taken) + "@Start no second run of the model in the folder " +
               current_folder() + " while this one runs",
           4, 4, "LSETUP");
    return true;
  }
  ERRNEW(monitor_refusal(monitor, model, taken), 1, 5, "LSETUP");
  return false;
}

// The folder a path names a file in ("." for a name alone).
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path as a message shows it: its name alone when it lies in the current
// folder.
std::string shown_name(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return !ec && p.parent_path() == here ? p.filename().string() : path;
}

// The refusal of two outputs of the run that are one file, before either is
// opened: the later name first, as the run would open them.
std::string outputs_share_a_file_text(std::string_view later, std::string_view earlier, std::string_view doing) {
  return "Output file " + std::string(later) + " is the run's output " + std::string(earlier) + "@" +
         std::string(doing) +
         "@Both names lead to one file, which the run would write twice: remove the link, or the second name. " +
         std::string(kLeavesEverything);
}

// Before the first of the run's files is emptied: each of them is a regular
// file or missing, is none of the run's inputs under another name, nor
// another of them (two names that lead to one file, or would make one), and
// may be written: every missing one, or link to no file, is made where the
// open would make it, all of them at once (io::OutputProbes), and with them
// a copy of a file the run copies for a while (a results file's compression
// copy), one on each file system where such copies are made - the run makes
// one at a time - so that a folder with too few free inodes for them all is
// found here. False, after the message, when one fails: the run ends with
// every file of an earlier run as it was. Blank names are skipped.
bool outputs_ready(std::string_view model_name, std::string_view monitor_name,
                   const std::vector<RunOutputFile>& outputs) {
  const std::string model(text_trimmed(model_name));
  const std::string monitor(text_trimmed(monitor_name));
  std::map<std::string, std::string> named;  // by output_identity, the first name that leads there
  // What each name is, before the probes make any file: a probe's file
  // would give a later name that leads there an identity of its own.
  for (const RunOutputFile& output : outputs) {
    const std::string name(text_trimmed(output.name));
    if (name.empty()) continue;
    if (const std::string input = io::run_input_behind(name); !input.empty()) {
      ERRNEW(output_is_input_text(name, input, starting_the_run(model, monitor)), 1, 6, "LSETUP");
      return false;
    }
    if (const std::string identity = io::output_identity(name); !identity.empty()) {
      const auto [first, fresh] = named.emplace(identity, name);
      if (!fresh) {
        ERRNEW(outputs_share_a_file_text(name, first->second, starting_the_run(model, monitor)), 1, 10, "LSETUP");
        return false;
      }
    }
    if (is_not_regular_file(name)) {
      ERRNEW(not_regular_file_text(output.role, name, starting_the_run(model, monitor), kAndLeavesEverything), 1, 8,
             "LSETUP");
      return false;
    }
  }
  io::OutputProbes probes;  // the files they make are removed when the check ends
  for (const RunOutputFile& output : outputs) {
    const std::string name(text_trimmed(output.name));
    if (name.empty()) continue;
    std::string made;
    if (const int probe = probes.probe(name, &made); probe != io::kOk) {
      if (!made.empty()) {
        // A link to no file: the open would make the file where the link
        // leads, and that folder takes none.
        ERRNEW(output.role + " " + name + " is a symbolic link to a file that cannot be made@" +
                   starting_the_run(model, monitor) + "@The link leads to \"" + made +
                   "\", whose folder takes no new file: " + io::status_reason(probe) +
                   "; remove the link, or make the folder it leads into one the run may write. " +
                   std::string(kLeavesEverything),
               1, 9, "LSETUP");
        return false;
      }
      ERRNEW("File " + name + " cannot be written: " + io::status_reason(probe) + "@" +
                 starting_the_run(model, monitor) + "@" + std::string(kLeavesEverything),
             1, 7, "LSETUP");
      return false;
    }
  }
  // The copies, where the files now are (a missing one made by its probe).
  std::set<dev_t> copied_on;  // the file systems that hold a copy's probe
  for (const RunOutputFile& output : outputs) {
    const std::string name(text_trimmed(output.name));
    if (name.empty() || output.copy_suffix.empty()) continue;
    const std::string copy = io::copy_beside(io::file_behind(name), output.copy_suffix);
    // A copy an earlier run left is replaced, which takes no new inode; a
    // name that is something else leaves the file uncompressed, as
    // documented.
    struct stat folder {};
    if (io::path_kind(copy) != io::PathKind::Missing || ::stat(folder_of(copy).c_str(), &folder) != 0) continue;
    if (!copied_on.insert(folder.st_dev).second) continue;
    if (const int probe = probes.probe(copy); probe != io::kOk) {
      const std::string shown = shown_name(copy);
      ERRNEW("File " + shown + " cannot be written: " + io::status_reason(probe) + "@" +
                 starting_the_run(model, monitor) + "@The run compresses the results file " + name +
                 " through this copy beside it. " + std::string(kLeavesEverything),
             1, 11, "LSETUP");
      return false;
    }
  }
  return true;
}

// LSETUP's other stages (beside take_folder_lock and outputs_ready), in the
// order it runs them.

// Loads the model: JOBINF and PRTINF (SLDINA, SLDINB), then the model data
// file. False when the model data file was not loaded.
bool load_model(std::string_view model_name) {
  SLDINA(model_name);
  SLDINB();
  std::int32_t load_status = 0;
  SCOMLD(kUnitModelData, load_status);
  return load_status == 0;
}

// The names of the run's files by kind, as SFLNAM makes them of the model's
// name.
class RunFileNames {
 public:
  explicit RunFileNames(std::string_view model_name) {
    int st = 0;
    SFLNAM(model_name, kFileKindsBuilt, names_.vec(), st);
  }
  std::string_view operator()(int kind) const { return names_(kind).view(); }

 private:
  TextArray names_{kFileKindsBuilt, kFileNameLength};
};

// Notes the files the run reads: the model data file, the analysis-case file
// and the parameter-case file par_name when it is a regular file (then
// true).
bool note_run_inputs(std::string_view model_name, const RunFileNames& name, std::string_view par_name) {
  const bool par_regular = io::path_kind(par_name) == io::PathKind::Regular;
  io::run_input_note(name(kFileKindModelData));
  io::run_input_note(acda_file_name(model_name));
  if (par_regular) io::run_input_note(par_name);
  return par_regular;
}

// A user who wrote a case file wants its cases: a name that is there but
// cannot be read as one ends the run, naming the file and the reason,
// before any file is emptied. The set-up status of such a name (the lock
// released), else 0.
std::int32_t refuse_unreadable_case_file(std::string_view model_name, const RunFileNames& name,
                                         std::string_view par_name) {
  int lookup = 0;
  switch (io::path_kind(par_name, &lookup)) {
    case io::PathKind::Unreachable: {
      const std::string reason = io::status_reason(lookup);
      ERRNEW("Parameter-case file cannot be opened@File name = \"" + std::string(par_name) + "\": " + reason +
                 " (a symbolic link that leads to no file)",
             1, 1, "LSETUP", "Parameter-case file " + std::string(par_name) + " cannot be opened: " + reason);
      io::run_lock_release_unused();
      return 2;
    }
    case io::PathKind::NotRegular:
      ERRNEW(not_regular_file_text(unit_file_role(kUnitParameters), par_name,
                                   starting_the_run(text_trimmed(model_name), text_trimmed(name(kFileKindMonitor))),
                                   kAndLeavesEverything),
             1, 2, "LSETUP");
      io::run_lock_release_unused();
      return 5;
    default: break;
  }
  return 0;
}

// The run's own outputs, in the order it opens them: the dump, the progress
// monitor and the trace.
std::vector<RunOutputFile> own_outputs(const RunFileNames& name) {
  return {{std::string(unit_file_role(kUnitDump)), std::string(name(kFileKindDump))},
          {std::string(unit_file_role(kUnitMonitor)), std::string(name(kFileKindMonitor))},
          {std::string(unit_file_role(kUnitTrace)), std::string(name(kFileKindTrace))}};
}

// Adds the state file to `outputs`, opens the parameter-case file (then
// par_present is 1) and has the run loop judge it, which adds the per-case
// files it names. 0, or the set-up status at which the run ends (the lock
// released).
std::int32_t judge_cases(std::string_view model_name, const RunFileNames& name, std::vector<RunOutputFile>& outputs,
                         std::int32_t& par_present) {
  outputs.push_back({std::string(unit_file_role(kUnitState)), std::string(name(kFileKindState))});
  int iostat = 0;
  SOPSQ(name(kFileKindParameters), "FORMATTED", "OLD", kUnitParameters, iostat);
  if (iostat != 0) {
    io::run_lock_release_unused();
    return iostat;
  }
  par_present = 1;
  std::int32_t judged = 0;
  run_setup_hooks().prepare_run_loop(text_trimmed(model_name), outputs, judged);
  if (judged != 0) {
    io::run_lock_release_unused();
    return kSetupCasesRefused;
  }
  return 0;
}

// Whether the run loop only checks the cases; `outputs` then keeps the
// state file alone.
bool only_checks_cases(std::vector<RunOutputFile>& outputs) {
  // A check of the cases writes nothing: of the run's own files it opens
  // the state file alone.
  const bool cases_only_checked = run_setup_hooks().cases_only_checked();
  if (cases_only_checked)
    std::erase_if(outputs, [](const RunOutputFile& o) { return o.role != unit_file_role(kUnitState); });
  return cases_only_checked;
}

// Opens the run's own files, emptied: the dump, the progress monitor and the
// trace. 0, or the I/O status at which the run ends.
int open_own_files(const RunFileNames& name) {
  int iostat = 0;
  SOPSQ(name(kFileKindDump), "UNFORMATTED", "REPLACE", kUnitDump, iostat);
  if (iostat == 0) iostat = io::unit_rewind(kUnitDump);
  if (iostat != 0) {
    io::run_lock_release_unused();  // no monitor file of a run that never started
    return iostat;
  }
  prm_open(name(kFileKindMonitor));
  SOPSQ(name(kFileKindTrace), "FORMATTED", "REPLACE", kUnitTrace, iostat);
  return iostat;
}

// Opens the state file, emptied, and writes the model state as loaded to
// it, for the parameter cases. 0, the I/O status of a failed open, or 4
// when the state is not written.
std::int32_t write_loaded_state(const RunFileNames& name) {
  int iostat = 0;
  SOPSQ(name(kFileKindState), "UNFORMATTED", "REPLACE", kUnitState, iostat);
  if (iostat != 0) return iostat;
  std::int32_t dump_status = 0;
  run_setup_hooks().dmpcom(kUnitState, dump_status);
  if (dump_status != 0) {
    ERRNEW(state_file_failure_text(true, kUnitState, "Writing the model state as loaded, for the parameter cases"), 1,
           4, "LSETUP");
    return 4;
  }
  return 0;
}

RunSetupHooks default_hooks() {
  RunSetupHooks h;
  h.hdf5_open = [] {};
  h.acd_array_value_counts = acda_size_arrays;
  h.acds_open_and_load = [](std::string_view) {};
  h.prepare_run_loop = [](std::string_view, std::vector<RunOutputFile>&, std::int32_t& status) { status = 0; };
  h.cases_only_checked = [] { return false; };
  h.dmpcom = DMPCOM;
  h.run_loop = run_base_case;
  return h;
}

}  // namespace

RunSetupHooks& run_setup_hooks() {
  static RunSetupHooks hooks = default_hooks();
  return hooks;
}

void reset_run_setup_hooks() { run_setup_hooks() = default_hooks(); }

std::vector<std::string> setup_banner_lines(std::int32_t status) {
  std::vector<std::string> text;
  int before = 2;
  switch (status) {
    case 1:
      before = 1;
      text = {" *** PROGRAM FAILS TO FIND OR LOAD FROM DATABASE ***", "       *** CONTACT TELKAR CENTRAL SUPPORT ***"};
      break;
    case 2: text = {" *** PROGRAM FAILS TO FIND PARAMETERS FILE ***"}; break;
    case 3: text = {" *** PROGRAM FAILS TO OPEN SCRATCH FILE ***"}; break;
    case 4: text = {" *** PROGRAM FAILS IN USING SCRATCH FILE ***"}; break;
    case 5: text = {" *** PROGRAM FAILS IN READING PARAMETERS FILE ***"}; break;
    case 6: text = {" *** PROGRAM FAILS TO RESTORE OR CHANGE COMMONS ***"}; break;
    default: text = {" *** FAILURE IN TELKAR GENERATED PROGRAM ***"}; break;
  }
  std::vector<std::string> lines(static_cast<std::size_t>(before));
  lines.insert(lines.end(), text.begin(), text.end());
  lines.emplace_back();
  lines.emplace_back();
  return lines;
}

// LSETUP: the set-up in its stages (store/run_setup.hpp).
void LSETUP(std::int32_t& par_present, std::string_view model_name, std::int32_t& status) {
  status = 0;
  par_present = 0;
  if (!load_model(model_name)) {
    status = 1;
    return;
  }
  const RunFileNames name(model_name);

  // What the run reads: no output it empties may be one of these.
  const std::string_view par_name = text_trimmed(name(kFileKindParameters));
  const bool par_regular = note_run_inputs(model_name, name, par_name);

  // One run at a time in a folder: the run takes its lock before it opens
  // any file of its own, and a second run of the model leaves every file of
  // the first one as it is. Nor does a run that fails here empty any of
  // them.
  if (!take_folder_lock(model_name, name(kFileKindMonitor))) {
    status = kSetupLockHeld;
    return;
  }
  status = refuse_unreadable_case_file(model_name, name, par_name);
  if (status != 0) return;
  // The analysis-case file is read before any output is emptied: a run that
  // cannot open it ends with its earlier run's files as they were.
  run_setup_hooks().acds_open_and_load(text_trimmed(model_name));
  std::vector<RunOutputFile> outputs = own_outputs(name);
  bool cases_only_checked = false;
  if (par_regular) {
    // So is the parameter-case file: it is judged, and the per-case files it
    // names are checked with the run's own, before any of them is emptied.
    status = judge_cases(model_name, name, outputs, par_present);
    if (status != 0) return;
    cases_only_checked = only_checks_cases(outputs);
  }
  if (!outputs_ready(model_name, name(kFileKindMonitor), outputs)) {
    io::run_lock_release_unused();
    status = kSetupLockHeld;
    return;
  }
  if (!cases_only_checked) {
    status = open_own_files(name);
    if (status != 0) return;
  }
  if (par_present == 0) return;
  status = write_loaded_state(name);
}

void MAINA(std::string_view model_name) {
  // SIGTERM, SIGINT and SIGHUP stop the run at its next safe point, its
  // outputs closed (frame/run_end.hpp, stop_at_signal).
  install_stop_signals();
  RunSetupHooks& hooks = run_setup_hooks();
  hooks.hdf5_open();
  std::int32_t ints = 0;
  std::int32_t reals = 0;
  // Without a model data file, or with a model name that names no files (one
  // that would lead out of the folder), the run ends at its load: that is the
  // first thing it reports, not the analysis-case file sized for the model.
  std::int32_t model_data_file = 0;
  std::int32_t lookup = 0;
  SMODCH(model_name, model_data_file, lookup);
  if (lookup == 0 && model_data_file != 0) hooks.acd_array_value_counts(model_name, ints, reals);
  gfl_setnumintegerarrayelements(FLAGS.NumIntegerArrayElements + ints);
  gfl_setnumrealarrayelements(FLAGS.NumRealArrayElements + reals);
  gar_allocate(gar_counts_from_flags());

  std::int32_t par_present = 0;
  std::int32_t status = 0;
  LSETUP(par_present, model_name, status);
  if (status == 0) {
    // Only the loader needs the conductor node pairs.
    gar_linearcondnodepairs.release();
    gar_radiativecondnodepairs.release();
    gar_fluidiccondnodepairs.release();
    hooks.run_loop(par_present, model_name, status);
    if (status != 0) status = 5;
  }
  if (status == 0) return;
  for (const std::string& line : setup_banner_lines(status)) io::unit_write_line(kUnitPrint, line);
  FAILUR();
}

}  // namespace tna
