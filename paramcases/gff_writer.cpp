// The GFF file: when a file begins, its header, and the output dispatch of
// one output time.
#include <algorithm>
#include <span>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "paramcases/case_file_sequence.hpp"
#include "paramcases/gff.hpp"
#include "runtime/units.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

// File names from gff_file_name are cut to this many characters.
constexpr std::size_t kFileNameLength = 255;
// The parameter-case description is padded to this width before GHEADB writes it trimmed.
constexpr std::size_t kDescriptionLength = 100;

// State shared by every PARGFF call. `files` decides when a new file begins and counts the files.
// `switches` and `asterisks` are set only when a file begins, and are reused for each later record
// write to that file.
struct GffState {
  CaseFileSequence files;
  GffSwitches switches{};
  GffAsterisks asterisks;  // of the current file
};

// A function-local static, so the state lasts across output times; gff_reset_for_tests replaces it
// whole.
GffState& state() {
  static GffState s;
  return s;
}

[[noreturn]] void fatal(std::string_view text, int number, std::string_view routine) {
  fatal_message(text, number, routine);
}

// One header line; a failed write is fatal.
void header_line(int unit, std::string_view line) {
  // Any status other than io::kOk stops the run with number 1 under GHEADB, so no header is left
  // half written without notice.
  const int iostat = io::unit_write_line(unit, line);
  if (iostat != io::kOk) fatal(gff_write_error_text(iostat), 1, "GHEADB");
}

void attribute(int unit, std::string_view name, std::string_view type) {
  header_line(unit, "  Attribute: " + std::string(name) + "  " + std::string(type));
}

void map_line(int unit, std::int32_t code, std::string_view text) {
  // The code is right-justified in two columns and the text is quoted, e.g. code 3 and "GF" give `
  // Map:  3  "GF"`.
  header_line(unit, "        Map: " + right_int(code, 2) + "  \"" + std::string(text) + "\"");
}

// Codes run from 1 in the order of `paths`, which is MODNAM's submodel order, and each path is cut
// at its first blank. For example, paths {"MAIN", "MAIN:SUB"} give Map 1 "MAIN" and Map 2
// "MAIN:SUB".
void submodel_map(int unit, std::string_view name, const std::vector<std::string>& paths) {
  attribute(unit, name, "INTEGER");
  for (std::size_t j = 0; j < paths.size(); ++j) {
    const std::string& p = paths[j];
    map_line(unit, static_cast<std::int32_t>(j) + 1, std::string_view(p).substr(0, p.find(kBlank)));
  }
}

// Codes start at 1 and follow the list order, e.g. {"A", "I"} maps 1 to A and 2 to I.
void code_map(int unit, std::string_view name, std::initializer_list<std::string_view> texts) {
  attribute(unit, name, "INTEGER");
  std::int32_t code = 0;
  for (const std::string_view t : texts) map_line(unit, ++code, t);
}

void floats(int unit, std::span<const std::string_view> names) {
  for (const std::string_view n : names) attribute(unit, n, "FLOAT");
}

// "Spare Nodal Entities": the user-defined node entities, real, integer, then
// character ones.
void user_entities(int unit) {
  // SPRSIZ(5), (4) and (3) give the counts written below as FLOAT, INTEGER and STRING attributes.
  // When their sum is zero or less, not even the comment line is written.
  const std::int32_t nr = SPRSIZ(5), ni = SPRSIZ(4), ns = SPRSIZ(3);
  if (nr + ni + ns <= 0) return;
  header_line(unit, "  Comment: Spare Nodal Entities");
  const auto names = [unit](std::int32_t count, std::int64_t kind, std::string_view type) {
    for (std::int32_t k = 1; k <= count; ++k) {
      // A slot beyond SPRNOD's bounds still writes an attribute with an empty name, so the number
      // of attributes always equals the count.
      const std::string_view name = k <= SPRNOD.slots() && kind <= SPRNOD.kinds() ? SPRNOD(k, kind).view() : "";
      attribute(unit, text_trimmed(name), type);
    }
  };
  names(nr, 1, "FLOAT");
  names(ni, 2, "INTEGER");
  names(ns, 3, "STRING");
}

// `type` is incremented before it is written, so the first record is type 1. Because the counter
// is shared across blocks, a record's number depends on which earlier blocks the switches allowed.
void record_start(int unit, std::int32_t& type, std::string_view name) {
  header_line(unit, "Record: " + std::string(name));
  header_line(unit, "  Comment: This is record type " + right_int(++type, 4) + " in this file");
}

void conductor_block(int unit, std::int32_t& type, std::string_view name, std::initializer_list<std::string_view> kinds,
                     const std::vector<std::string>& paths) {
  record_start(unit, type, name);
  attribute(unit, "Time", "FLOAT");
  code_map(unit, "Type", kinds);
  submodel_map(unit, "Model_Name_For_Conductors", paths);
  submodel_map(unit, "Model_Name_From_Node", paths);
  attribute(unit, "From_Node", "INTEGER");
  submodel_map(unit, "Model_Name_To_Node", paths);
  attribute(unit, "To_Node", "INTEGER");
  attribute(unit, "Sequence_Number", "INTEGER");
  attribute(unit, "Value", "FLOAT");
  code_map(unit, "Status", {"A", "I"});
}

void constant_block(int unit, std::int32_t& type, std::string_view kind, std::string_view value_type,
                    const std::vector<std::string>& paths) {
  record_start(unit, type, std::string(kind) + "_User_Constant");
  attribute(unit, "Time", "FLOAT");
  submodel_map(unit, "Model_Name", paths);
  attribute(unit, std::string(kind) + "_User_Constant_Name", "STRING");
  attribute(unit, "Value", value_type);
}

}  // namespace

// A blank entity text turns on all four switches. Otherwise s[0] stays 0 and s[1..3] are set by
// case-sensitive substring search, e.g. "NODES CONSTANTS" gives {0, 1, 0, 1}.
GffSwitches GZBLKS(std::string_view entity_text) {
  if (text_trim_len(entity_text) == 0) return {1, 1, 1, 1};
  GffSwitches s{};
  const std::string_view names[] = {"NODES", "CONDUCTORS", "CONSTANTS"};
  for (std::size_t k = 0; k < 3; ++k) s[k + 1] = entity_text.find(names[k]) != std::string_view::npos ? 1 : 0;
  return s;
}

// Builds, for each submodel in order, a path of colon-joined first words from its outermost
// ancestor down to itself. Each parent is found from the directory level column; parent 0 means
// top level.
std::vector<std::string> MODNAM() {
  const std::int32_t n = FLAGS.NumSubmodels;
  if (n > kGffMaxSubmodels) fatal("Too many submodels for PLOXEN output routine", 1, "MODNAM");
  const Mat<std::int32_t> d = model_directory();
  std::vector<std::string> paths;
  // Index 0 is the top-level sentinel that ends the ancestor walk below.
  std::vector<std::int32_t> parent(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  const auto first_word = [](std::string_view s) { return std::string(s.substr(0, s.find(kBlank))); };
  for (std::int32_t j = 1; j <= n; ++j) {
    std::string name = first_word(text_trimmed(gar_modelnames(j).view()));
    const auto nesting = [&](int number) {
      fatal("Strange model nesting in submodel : " + text_padded(name, kGffMaxPathLength), number, "MODNAM");
    };
    const std::int32_t level = d(kDirLevel, j);
    std::int32_t p = 0;
    // Level 0 keeps parent 0. A level equal to the previous submodel's shares its parent. A level
    // one deeper makes the previous submodel the parent. A shallower level takes the parent of the
    // nearest earlier submodel at the same level. Levels 0, 1, 2, 1 give parents 0, 1, 2, 1.
    if (level > 0 && j > 1) {
      const std::int32_t before = d(kDirLevel, j - 1);
      if (level == before) {
        p = parent[static_cast<std::size_t>(j - 1)];
      } else if (level == before + 1) {
        p = j - 1;
      } else if (level < before) {
        std::int32_t k = j - 1;
        while (k >= 1 && d(kDirLevel, k) != level) --k;
        // A shallower level with no earlier submodel at that level cannot be placed.
        if (k < 1) nesting(2);
        p = parent[static_cast<std::size_t>(k)];
      } else {
        // Jumping more than one level deeper, or a first submodel with level above 0, is fatal
        // with number 3.
        nesting(3);
      }
    } else if (level > 0) {
      nesting(3);
    }
    parent[static_cast<std::size_t>(j)] = p;
    LoopGuard guard("MODNAM");
    // Each ancestor's first word is prepended. For the chain 1→2→3, submodel 3's name becomes
    // "n2:n3" and then "n1:n2:n3".
    for (std::int32_t a = p; a != 0; a = parent[static_cast<std::size_t>(a)]) {
      guard.tick();
      std::string longer = first_word(text_trimmed(gar_modelnames(a).view())) + ":" + name;
      if (longer.size() > kGffMaxPathLength) {
        // `nesting` captures `name` by reference, so the cut path is what the fatal message shows.
        name = longer.substr(0, kGffMaxPathLength);
        nesting(4);
      }
      name = std::move(longer);
    }
    paths.push_back(name);
  }
  return paths;
}

// Writes the header: description lines, "Format: ASCII", then each record block the switches and
// model counts allow, numbered in writing order, then "End_Header".
void GHEADB(int unit, std::string_view description, const GffSwitches& s) {
  const std::vector<std::string> paths = MODNAM();
  header_line(unit, "Description: GFF output from TELKAR v" + text_padded("2020", 20));
  // The fixed-size JOBINF fields are written at full length, padding included.
  header_line(unit, "Description: " + std::string(JOBINF.ModelName, sizeof JOBINF.ModelName));
  header_line(unit, "Description: " + std::string(JOBINF.RunDate, sizeof JOBINF.RunDate));
  header_line(unit, "Description: " + std::string(JOBINF.RunTime, sizeof JOBINF.RunTime));
  // A blank description writes no line at all.
  if (text_trim_len(description) > 0) header_line(unit, "Description: " + std::string(text_trimmed(description)));
  header_line(unit, "Format: ASCII");

  // s[0] set to 1 turns on all three groups, whatever s[1..3] hold.
  const bool all = s[0] == 1, nodes = all || s[1] == 1, conductors = all || s[2] == 1, constants = all || s[3] == 1;
  const bool fluid = FLAGS.NumFluidNodes > 0;
  std::int32_t type = 0;
  if (nodes) {
    record_start(unit, type, "Thermal_Node");
    attribute(unit, "Time", "FLOAT");
    submodel_map(unit, "Model_Name", paths);
    attribute(unit, "Node_Number", "INTEGER");
    code_map(unit, "Type", {"D", "B", "X", "C"});
    attribute(unit, "Label", "STRING");
    floats(unit, kGffThermalNodeFloats);
    user_entities(unit);
  }
  if (conductors) {
    header_line(unit, "  Comment: We only output 1 of the pairs of 2-way conductors");
    conductor_block(unit, type, "Thermal_Conductor", {"GL", "GR", "GF", "GV"}, paths);
  }
  // Fluid node and fluid conductor records are written only when fluid nodes exist.
  if (nodes && fluid) {
    record_start(unit, type, "Fluid_Node");
    attribute(unit, "Time", "FLOAT");
    submodel_map(unit, "Model_Name", paths);
    attribute(unit, "Node_Number", "INTEGER");
    code_map(unit, "Type", {"F", "J", "R", "H", "U", "I", "O", "Q", "S", "V", "K"});
    attribute(unit, "Label", "STRING");
    floats(unit, kGffFluidNodeFloats);
    attribute(unit, "Fluid_Type", "STRING");
    attribute(unit, "Flow_Regime", "STRING");
    attribute(unit, "Fluid_State_Descriptor", "STRING");
    user_entities(unit);
  }
  if (conductors && fluid) {
    header_line(unit, "  Comment: For GL/GR/GF, From_Node is the Fluid node");
    conductor_block(unit, type, "Fluid_Conductor", {"GL", "GR", "GF", "GP", "M"}, paths);
  }
  if (constants) {
    // Each user-constant record is written only when constants of that kind exist.
    if (FLAGS.NumIntegerUserConstants > 0) constant_block(unit, type, "Integer", "INTEGER", paths);
    if (FLAGS.NumRealUserConstants > 0) constant_block(unit, type, "Real", "FLOAT", paths);
    if (FLAGS.NumCharUserConstants > 0) constant_block(unit, type, "Character", "STRING", paths);
  }
  header_line(unit, "End_Header");
}

std::string gff_file_name(std::string_view base, std::int32_t count) {
  return CaseFileSequence::name_of(base, ".GFF", count).substr(0, kFileNameLength);
}

// Called once per output time. When `files` says a file begins, it closes any open unit with KEEP,
// counts the new file, opens it with REPLACE and writes its header. Every call then writes this
// time's records.
void PARGFF(std::string_view entity_text, std::string_view base, std::int32_t case_number, int unit) {
  GffState& g = state();
  // Per-node counters of the conductor lines.
  DynamicCoreScope core;
  // Each count is taken as at least 1, so the request is never empty; 0 fluid and 10 thermal nodes
  // give 11 words.
  const std::int64_t words = std::int64_t{std::max(FLAGS.NumFluidNodes, 1)} + std::max(FLAGS.NumThermalNodes, 1);
  const std::int64_t at = core.take_int(words);
  // A zero offset means the core request failed.
  if (at == 0) {
    fatal(
        "Insufficient space to generate parameter case GFF file@ Reserve more memory using DYSTOR on the "
        "$EXECUTION line of the model file.",
        1, "PARGFF");
  }
  const double now = GLOR.TIMEN;
  if (g.files.begins_file(case_number, now)) {
    int iostat = 0;
    if (io::unit_is_open(unit)) {
      // The path is read before the close so that a failed close can name the file.
      const std::string previous = io::unit_path(unit);
      iostat = io::unit_close(unit, "KEEP");
      if (iostat != io::kOk) fatal(gff_write_error_text(iostat, "data", previous), 3, "PARGFF");
    }
    // The file name below is formed after count_file, from the count it leaves.
    g.files.count_file(case_number);
    const std::string name = gff_file_name(base, g.files.count());
    SOPSQ(name, "FORMATTED", "REPLACE", unit, iostat);
    const std::string doing = "Opening the GFF file of parameter case " + std::string(text_trimmed(IToC(case_number)));
    // These three statuses get their own messages. Any other failure falls through to the generic
    // message below, and all of them use number 2.
    if (iostat == io::kNotRegular) fatal(not_regular_file_text(unit_file_role(kUnitGff), name, doing), 2, "PARGFF");
    if (iostat == io::kSameAsInput) fatal(output_is_input_text(name, io::run_input_behind(name), doing), 2, "PARGFF");
    if (iostat == io::kSameAsOutput)
      fatal(output_is_output_text(name, io::run_output_behind(name), doing), 2, "PARGFF");
    if (iostat != io::kOk) {
      // The frame keeps its fixed wording; the line at the end of the run
      // names the file and the system's reason.
      const std::string reason = io::status_reason(iostat);
      const std::string shown(text_trimmed(name));
      // The first text is the padded frame wording. The last argument is the shorter line naming
      // the file and the system's reason, and the reason part is dropped when the reason is empty.
      fatal_message("Cannot open GFF file " + text_padded(name, kFileNameLength) + "@" + std::string(kIoRunTimeName) +
                        " I/O error " + right_int(iostat, 6) + (reason.empty() ? std::string() : " (" + reason + ")"),
                    2, "PARGFF", "Cannot open GFF file " + shown + (reason.empty() ? std::string() : ": " + reason));
    }
    // Stored in the state so that later calls writing to the same file use the same switches and
    // asterisks.
    g.switches = GZBLKS(entity_text);
    g.asterisks = GffAsterisks{case_number, false};
    // The case number is right-justified in 4 columns and PARNAM is padded to 24 characters.
    const std::string description =
        "Parameter case " + right_int(case_number, 4) + " " + text_padded(cc_text(GLOC.PARNAM), 24);
    GHEADB(unit, text_padded(description, kDescriptionLength), g.switches);
  }
  // Also runs on the call that began the file, so the first time's records follow the header
  // directly.
  GRECDB(unit, g.switches, core_int(at, words), &g.asterisks);
  // Recorded only after the records are written, with this case and time.
  g.files.written(case_number, now);
}

// Discards the file sequence, the switches and the asterisks together.
void gff_reset_for_tests() { state() = GffState{}; }

}  // namespace tna
