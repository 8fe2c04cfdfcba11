/*
 * Records results in TMD files. DMPTMD gathers job data, model counts and the user entity name
 * table into DmptmdGlobals for DmptmdReal. DmptmdReal parses the entity string, finds or adds the
 * base name in a table that lasts for the run, and decides whether this call starts a new
 * solution. It then drives the TMD writer in order: close the previous file, create the new one,
 * update the variables, create the datasets, update again, write the slice. Submodel name texts
 * come from a seam that can be replaced and otherwise falls back to LSUBMD.
 */
#include "output/dmptmd.hpp"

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
#include "store/model_directory.hpp"

namespace tna {

namespace {

constexpr std::string_view kRoutine = "DmptmdReal";
constexpr std::size_t kPathLength = 2500;
constexpr std::size_t kMessageLength = 3000;

// Function-local static, built on first use and kept for the whole run.
DmptmdTable& table() {
  static DmptmdTable t;
  return t;
}

// If LSUBMD fails, the result is all blanks, so a blank base name stays blank.
std::string default_submodel_text(std::string_view option) {
  std::string text(kPathLength, ' ');
  std::int32_t length = 0, status = 0;
  LSUBMD(option, 1, length, text, status);
  if (status != 0) return std::string(kPathLength, ' ');
  // LSUBMD's text holds a separator behind its `length` significant characters.
  return text_padded(std::string_view(text).substr(0, static_cast<std::size_t>(std::max(length, 0))), kPathLength);
}

DmptmdSeams& seams_storage() {
  static DmptmdSeams s{default_submodel_text};
  return s;
}

// An empty seam function falls back to the LSUBMD default.
std::string submodel_text(std::string_view option) {
  const auto& f = dmptmd_seams().submodel_text;
  return f ? f(option) : default_submodel_text(option);
}

// ": " and the system's reason for the failed step of the TMD writer, when
// the HDF5 library named one ("no space left on device").
std::string reason_of_failure() {
  const std::string reason = tmd_failure_reason();
  return reason.empty() ? std::string() : ": " + reason;
}

void message(int number, int severity, const std::string& text) {
  // Texts longer than 3000 characters are cut. Severity 4 and above is reported first and then
  // stop_run is called.
  SETERX(text.size() > kMessageLength ? text.substr(0, kMessageLength) : text, severity, number, kRoutine);
  if (severity >= 4) stop_run("DmptmdReal");
}

}  // namespace

const DmptmdTable& dmptmd_table() { return table(); }
DmptmdSeams& dmptmd_seams() { return seams_storage(); }
// Restores the LSUBMD default, not an empty function.
void reset_dmptmd_seams() { seams_storage() = DmptmdSeams{default_submodel_text}; }

void DMPTMD(std::string_view node_group, std::string_view entity_string, std::int32_t submodel_reference,
            std::string_view base_name) {
  DmptmdGlobals g;
  // Views over the fixed-size JOBINF character fields at full width, padding included.
  g.job_date = std::string_view(JOBINF.RunDate, sizeof JOBINF.RunDate);
  g.job_time = std::string_view(JOBINF.RunTime, sizeof JOBINF.RunTime);
  g.job_name = std::string_view(JOBINF.ModelName, sizeof JOBINF.ModelName);
  g.num_mass_flow_links = gfl_getnummassflowlinks();
  g.num_linear = gfl_getnumlinearconds();
  g.num_fluidic = gfl_getnumfluidicconds();
  g.num_radiative = gfl_getnumradiativeconds();
  g.num_vfac = gfl_getnumvfacconds();
  g.num_submodels = gfl_getnumsubmodels();
  g.num_fluid_nodes = gfl_getnumfluidnodes();
  g.num_thermal_nodes = gfl_getnumthermalnodes();
  g.user_names = SPRNOD.names();
  g.names_per_kind = SPRNOD.slots();
  g.kinds = SPRNOD.kinds();
  // SPRSIZ(3), (4) and (5) are the character, integer and real user entity counts, in the order
  // GffParseEntityList expects.
  g.ns = SPRSIZ(3);
  g.ni = SPRSIZ(4);
  g.nr = SPRSIZ(5);
  g.caller = "DMPTMD";
  g.current_time = gcc_gettimen();
  DmptmdReal(node_group, entity_string, submodel_reference, base_name, g);
}

void DmptmdReal(std::string_view node_group, std::string_view entity_string, std::int32_t submodel_reference,
                std::string_view base_name, const DmptmdGlobals& g) {
  DmptmdTable& t = table();
  const std::string caller(text_trimmed(g.caller));
  // 1. the entity string
  std::int32_t want_nodes = 0, want_conductors = 0, want_constants = 0;
  // Negative counts are taken as 0. The node flags hold the 41 built-in codes followed by every
  // user entity.
  const std::int32_t ns = std::max(g.ns, 0), ni = std::max(g.ni, 0), nr = std::max(g.nr, 0);
  std::vector<std::int32_t> node_flags(41 + static_cast<std::size_t>(nr + ni + ns), 0);
  std::vector<std::int32_t> conductor_flags(6, 0);
  GffParseEntityList(entity_string, caller, g.user_names, g.names_per_kind, g.kinds, ns, ni, nr, want_nodes,
                     want_conductors, want_constants, node_flags, conductor_flags);
  // 2. the base name
  FixedText<kDmptmdNameLength> base(base_name);
  // A blank base name takes the current submodel's own name.
  if (text_trim_len(base.view()) == 0) base = submodel_text("SUBMODEL");
  // The call context is built only when a message needs it.
  auto context = [&]() {
    return "@" + caller + " called in " + std::string(text_trimmed(text_padded(submodel_text("ALL"), kPathLength)));
  };
  // 3. the table entry
  std::int32_t i = 0;
  // Entries are added only when no match exists, so at most one entry matches.
  for (std::int32_t k = 1; k <= t.numbasenames; ++k)
    if (text_equal(t.basenames[static_cast<std::size_t>(k - 1)].view(), base.view())) i = k;
  const bool existed = i != 0;
  // A full table refuses only new names, at severity 3, and nothing is written; base names already
  // in the table go on working.
  if (!existed && t.numbasenames >= kDmptmdMaxBaseNames) {
    message(2, 3,
            "Too many file basenames@Preparing to write TMD file@Maximum number of TMD file basenames is " +
                IToC(kDmptmdMaxBaseNames) + ".<NL>Request denied: " + std::string(base.trimmed()) + context());
    return;
  }
  const auto e = static_cast<std::size_t>(existed ? i - 1 : t.numbasenames);
  // lasttimes starts at -1.0e20, but a new entry is always a new solution. An existing one starts
  // a new solution when the current time is not after the last time written.
  const bool new_solution = !existed || t.lasttimes[e] >= g.current_time;
  // 4. the file name; a name that cannot keep its suffix and solution number
  // is refused, so that no solution's file ever stands in for another's.
  const std::int32_t suffix = existed ? (new_solution ? t.suffixes[e] + 1 : t.suffixes[e]) : 1;
  std::string file = std::string(base.trimmed()) + ".TMD";
  if (suffix > 1) file += IToC(suffix);
  // The length is checked before the table is changed, so a refused new name takes no entry.
  if (file.size() > kDmptmdNameLength) {
    message(7, 3,
            "File name too long@Preparing to write TMD file@A TMD file name holds at most " +
                IToC(static_cast<std::int32_t>(kDmptmdNameLength)) +
                " characters.<NL>Request denied: " + std::string(base.trimmed()) + context());
    return;
  }
  if (!existed) {
    // i is the 1-based table index, which is also the writer's file slot for this base name.
    i = ++t.numbasenames;
    t.basenames[e] = base.view();
    t.suffixes[e] = 1;
  }
  const std::string failure_tail = "@Writing TMD output@HDF error." + context();
  // 5. a new solution
  FixedText<100> description;
  if (new_solution) {
    if (existed) {
      std::int32_t status = 0;
      // The file being closed is the previous solution's, so its name is rebuilt from the suffix
      // still stored.
      tmdclosefile(i, status);
      if (status != 0) {
        std::string previous = std::string(base.trimmed()) + ".TMD";
        if (t.suffixes[e] > 1) previous += IToC(t.suffixes[e]);
        message(3, 4, "Failed to close file " + previous + reason_of_failure() + failure_tail);
      }
      // The new suffix is stored only after the close.
      t.suffixes[e] = suffix;
    }
  }
  description = "Solution number " + IToC(t.suffixes[e]);
  auto update = [&]() {
    tmvvariablesupdate(submodel_reference, conductor_flags, description.view(), i, caller, g.job_date, g.job_name,
                       g.job_time, g.num_mass_flow_links, g.num_fluidic, g.num_linear, g.num_radiative, g.num_vfac,
                       g.num_submodels, g.num_fluid_nodes, g.num_thermal_nodes, node_flags, g.user_names,
                       g.names_per_kind, g.kinds, g.current_time, ns, ni, nr, want_conductors, want_constants,
                       want_nodes, node_group);
  };
  if (new_solution) {
    std::int32_t status = 0;
    // The writer gets the name padded to 255 characters.
    tmdcreatefile(text_padded(file, kDmptmdNameLength), i, status);
    if (status != 0) message(4, 4, "Failed to open file " + file + reason_of_failure() + failure_tail);
    // The variables are updated before the datasets are created and again before the write, so a
    // new solution calls update twice.
    update();
    tmdcreatedatasets(status);
    if (status != 0) message(5, 4, "Failed to create datasets in " + file + reason_of_failure() + failure_tail);
  }
  // 6. the slice
  update();
  std::int32_t status = 0;
  tmdwritedata(status);
  if (status != 0) message(6, 4, "Error writing data to " + file + reason_of_failure() + failure_tail);
  // 7.
  t.lasttimes[e] = g.current_time;
}

void dmptmd_reset_for_tests() {
  // Only the table is emptied; the writer's files are reset by tmd_reset_for_tests.
  table() = DmptmdTable{};
  reset_dmptmd_seams();
}

}  // namespace tna
