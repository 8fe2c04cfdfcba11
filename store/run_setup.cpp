#include "store/run_setup.hpp"

#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/monitor.hpp"
#include "frame/run_end.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/acd_arrays.hpp"
#include "store/model_load.hpp"
#include "store/run_loop.hpp"
#include "store/state_file.hpp"

namespace tna {

namespace {

constexpr std::int32_t kFileNameLength = 256;
constexpr int kFileKindsBuilt = 22;

RunSetupHooks default_hooks() {
  RunSetupHooks h;
  h.hdf5_open = [] {};
  h.acd_array_value_counts = acda_size_arrays;
  h.acds_open_and_load = [](std::string_view) {};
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

void LSETUP(std::int32_t& par_present, std::string_view model_name, std::int32_t& status) {
  status = 0;
  par_present = 0;
  SLDINA(model_name);
  SLDINB();
  std::int32_t load_status = 0;
  SCOMLD(kUnitModelData, load_status);
  if (load_status != 0) {
    status = 1;
    return;
  }
  TextArray names(kFileKindsBuilt, kFileNameLength);
  int st = 0;
  SFLNAM(model_name, kFileKindsBuilt, names.vec(), st);
  const auto name = [&names](int kind) { return names(kind).view(); };

  int iostat = 0;
  SOPSQ(name(kFileKindDump), "UNFORMATTED", "UNKNOWN", kUnitDump, iostat);
  if (iostat == 0) iostat = io::unit_rewind(kUnitDump);
  if (iostat != 0) {
    status = iostat;
    return;
  }
  prm_open(name(kFileKindMonitor));
  SOPSQ(name(kFileKindTrace), "FORMATTED", "UNKNOWN", kUnitTrace, iostat);
  if (iostat != 0) {
    status = iostat;
    return;
  }
  run_setup_hooks().acds_open_and_load(text_trimmed(model_name));

  // A user who wrote a case file wants its cases: a name that is there but
  // cannot be read as one ends the run, naming the file and the reason.
  int lookup = 0;
  const std::string_view par_name = text_trimmed(name(kFileKindParameters));
  switch (io::path_kind(par_name, &lookup)) {
    case io::PathKind::Unreachable:
      ERRNEW("Parameter-case file cannot be opened@File name = \"" + std::string(par_name) +
                 "\": " + io::status_reason(lookup) + " (a symbolic link that leads to no file)",
             1, 1, "LSETUP");
      status = 2;
      return;
    case io::PathKind::NotRegular:
      ERRNEW("Parameter-case file is not a regular file@File name = \"" + std::string(par_name) + "\" is " +
                 io::path_kind_text(par_name),
             1, 2, "LSETUP");
      status = 5;
      return;
    default: break;
  }
  int exists = 0;
  SFLXST(TextVec(names(kFileKindParameters).data(), 1, kFileNameLength), 1, exists, iostat);
  if (iostat != 0 || exists == 0) {
    status = iostat;
    return;
  }
  par_present = 1;
  SOPSQ(name(kFileKindParameters), "FORMATTED", "OLD", kUnitParameters, iostat);
  if (iostat != 0) {
    status = iostat;
    return;
  }
  SOPSQ(name(kFileKindState), "UNFORMATTED", "UNKNOWN", kUnitState, iostat);
  if (iostat != 0) {
    status = iostat;
    return;
  }
  std::int32_t dump_status = 0;
  run_setup_hooks().dmpcom(kUnitState, dump_status);
  if (dump_status != 0) status = 4;
}

void MAINA(std::string_view model_name) {
  RunSetupHooks& hooks = run_setup_hooks();
  hooks.hdf5_open();
  std::int32_t ints = 0;
  std::int32_t reals = 0;
  hooks.acd_array_value_counts(model_name, ints, reals);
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
