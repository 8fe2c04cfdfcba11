/*
 * Writes one TMD slice per output time of a parameter case, starting a new numbered file whenever
 * the case-file sequence says one begins. ParTmd turns the entity text into node and conductor
 * selection flags. On a new file it closes any previous one, names and creates the next, feeds the
 * writer the run's variables and creates the datasets. Every call then feeds the variables again
 * and writes the data. The sequence and the current file name persist between calls until
 * par_tmd_reset_for_tests, and any nonzero writer status ends the run.
 */
#include "paramcases/par_tmd.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/gff_entity_list.hpp"
#include "output/tmd_file.hpp"
#include "output/tmd_variables.hpp"
#include "paramcases/case_file_sequence.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

constexpr std::string_view kCaller = "ParTmd";
constexpr std::string_view kRoutine = "ParTmdBase";
constexpr std::size_t kFileNameLength = 255;
constexpr std::size_t kMessageLength = 3000;

// Kept across calls so file numbering and the began-a-file decision carry over from one output
// time to the next.
CaseFileSequence& files() {
  static CaseFileSequence s;
  return s;
}

// Reassigned only after a close succeeds, so a close failure still names the old file.
std::string& file_name() {
  static std::string name;
  return name;
}

// Message: head, file name, optional reason, HDF status padded to 10, case number and title padded
// to 24; cut to 3000 characters, and fatal_message does not return.
[[noreturn]] void failure(int number, std::string_view head, std::int32_t status, std::int32_t case_number,
                          std::string_view title) {
  std::string text = std::string(head) + file_name();
  // The system's reason, when the HDF5 library named one ("no space left on device").
  if (const std::string reason = tmd_failure_reason(); !reason.empty()) text += ": " + reason;
  text += "@Writing thermal model data (TMD) for parameter case@HDF error " + text_padded(IToC(status), 10) +
          "@Running parameter case " + IToC(case_number) + ": " + text_padded(title, 24);
  if (text.size() > kMessageLength) text.resize(kMessageLength);
  fatal_message(text, number, kRoutine);
}

}  // namespace

std::string par_tmd_file_name(std::string_view base, std::int32_t count) {
  // Cut to 255 characters, the width tmdcreatefile is given.
  return CaseFileSequence::name_of(base, ".TMD", count).substr(0, kFileNameLength);
}

void ParTmd(std::string_view entity_text, std::string_view base, std::int32_t case_number) {
  const std::string_view title = cc_text(GLOC.PARNAM);
  const double now = GLOR.TIMEN;
  // Negative sizes are clamped to zero so the vector sizes below cannot wrap.
  const std::int32_t ns = std::max(SPRSIZ(3), 0), ni = std::max(SPRSIZ(4), 0), nr = std::max(SPRSIZ(5), 0);
  // 1. the selection
  std::int32_t want_nodes = 0, want_conductors = 0, want_constants = 0;
  std::vector<std::int32_t> node_flags(41 + static_cast<std::size_t>(nr + ni + ns), 0);
  std::vector<std::int32_t> conductor_flags(6, 0);
  GffParseEntityList(entity_text, kCaller, SPRNOD.names(), SPRNOD.slots(), SPRNOD.kinds(), ns, ni, nr, want_nodes,
                     want_conductors, want_constants, node_flags, conductor_flags);
  const std::string_view date(JOBINF.RunDate, sizeof JOBINF.RunDate);
  const std::string_view time(JOBINF.RunTime, sizeof JOBINF.RunTime);
  const std::string_view name(JOBINF.ModelName, sizeof JOBINF.ModelName);
  const std::string description =
      text_padded("Parameter case " + IToC(case_number) + " " + text_padded(title, 24), 100);
  // Runs before tmdcreatedatasets on a new file and again before every tmdwritedata.
  const auto update = [&] {
    tmvvariablesupdate(1, conductor_flags, description, kParTmdSlot, kCaller, date, name, time,
                       gfl_getnummassflowlinks(), gfl_getnumfluidicconds(), gfl_getnumlinearconds(),
                       gfl_getnumradiativeconds(), gfl_getnumvfacconds(), gfl_getnumsubmodels(), gfl_getnumfluidnodes(),
                       gfl_getnumthermalnodes(), node_flags, SPRNOD.names(), SPRNOD.slots(), SPRNOD.kinds(), now, ns,
                       ni, nr, want_conductors, want_constants, want_nodes, " ");
  };
  // 2.-5. a new file
  CaseFileSequence& seq = files();
  std::int32_t status = 0;
  if (seq.begins_file(case_number, now)) {
    // A first file has nothing to close.
    if (seq.has_file()) {
      tmdclosefile(kParTmdSlot, status);
      if (status != 0) failure(1, "Failed to close file ", status, case_number, title);
    }
    seq.count_file(case_number);
    // Counted before naming: the second file gets count 2, giving <base>.TMD2.
    file_name() = par_tmd_file_name(base, seq.count());
    tmdcreatefile(text_padded(file_name(), kFileNameLength), kParTmdSlot, status);
    if (status != 0) failure(2, "Failed to open file ", status, case_number, title);
    update();
    tmdcreatedatasets(status);
    if (status != 0) failure(3, "Failed writing to file ", status, case_number, title);
  }
  // 6. the slice
  update();
  tmdwritedata(status);
  if (status != 0) failure(4, "Failed writing to file ", status, case_number, title);
  // Reached only after a successful write, since failure never returns.
  seq.written(case_number, now);
}

void par_tmd_reset_for_tests() {
  files() = CaseFileSequence{};
  file_name().clear();
}

}  // namespace tna
