// The GFF file of parameter cases: the worked example of its format, the
// blocks that the entity text and the model's counts choose, the files a
// run's output times start, the field texts and the fatal failures.
#include "paramcases/gff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "paramcases/csv.hpp"
#include "paramcases/parwrt.hpp"
#include "paramcases/records.hpp"
#include "runtime/units.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

class Gff : public ParFixture {
 protected:
  // The worked example: root SAT with its child PANEL, no fluid nodes, no
  // user constants, no user-defined node entities; node 10 of SAT is "TOP
  // PLATE" at 20 degC, C 1500, A 0.5, ALP 0.3, EPS 0.8.
  static mdb::ModelDescription sat_model() {
    mdb::ModelDescription d;
    d.model_name = "SAT";
    d.main.name = "SAT";
    mdb::ThermalNode top = node(10, 'D', 20.0, 1500.0);
    top.label = "TOP PLATE";
    top.A = 0.5;
    top.ALP = 0.3;
    top.EPS = 0.8;
    d.main.nodes = {top};
    mdb::Submodel panel;
    panel.name = "PANEL";
    panel.nodes = {node(1)};
    d.main.children = {panel};
    return d;
  }

  void load(const mdb::ModelDescription& d) {
    ASSERT_EQ(load_model(d), 0) << printed();
    std::memcpy(JOBINF.RunDate, "05 May       2026", 17);
    std::memcpy(JOBINF.RunTime, "10:42:17", 8);
    capture_print();
  }

  // PARGFF at time t for case `case_number` titled `title`.
  static void gff_at(double t, std::int32_t case_number, std::string_view title, std::string_view base = "B",
                     std::string_view entities = "") {
    gcc_settimen(t);
    gcc_setparnam(title);
    PARGFF(text_padded(entities, 256), text_padded(base, 50), case_number, kUnitGff);
    io::unit_flush(kUnitGff);
  }

  // The run's end as a fatal message: the last frame printed.
  std::vector<std::string> fatal_frame(const std::function<void()>& f) {
    try {
      f();
    } catch (const RunEnded& e) {
      EXPECT_EQ(e.status, 1);
      const auto frames = take_frames();
      return frames.empty() ? std::vector<std::string>{} : frames.back();
    }
    ADD_FAILURE() << "the run went on";
    return {};
  }
};

std::vector<std::string> header_block(const std::vector<std::string>& paths) {
  std::vector<std::string> h;
  const auto attribute = [&h](const std::string& name, const std::string& type) {
    h.push_back("  Attribute: " + name + "  " + type);
  };
  const auto maps = [&h](const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < texts.size(); ++k)
      h.push_back("        Map: " + std::string(k + 1 < 10 ? " " : "") + std::to_string(k + 1) + "  \"" + texts[k] +
                  "\"");
  };
  h.push_back("Record: Thermal_Node");
  h.push_back("  Comment: This is record type    1 in this file");
  attribute("Time", "FLOAT");
  attribute("Model_Name", "INTEGER");
  maps(paths);
  attribute("Node_Number", "INTEGER");
  attribute("Type", "INTEGER");
  maps({"D", "B", "X", "C"});
  attribute("Label", "STRING");
  for (const char* f :
       {"Temperature", "Capacitance", "Total_Albedo_Heat_Source", "Total_Earth_Heat_Source",
        "Total_Internal_Heat_Source", "Total_Solar_Heat_Source", "Total_Rest_Heat_Source", "Area", "Solar_Absorptivity",
        "Infra-Red_Emissivity", "Incident_Albedo_Heat_Source", "Incident_Earth_Heat_Source",
        "Incident_Solar_Heat_Source", "X_Coordinate", "Y_Coordinate", "Z_Coordinate"})
    attribute(f, "FLOAT");
  h.push_back("  Comment: We only output 1 of the pairs of 2-way conductors");
  h.push_back("Record: Thermal_Conductor");
  h.push_back("  Comment: This is record type    2 in this file");
  attribute("Time", "FLOAT");
  attribute("Type", "INTEGER");
  maps({"GL", "GR", "GF", "GV"});
  for (const char* m : {"Model_Name_For_Conductors", "Model_Name_From_Node"}) {
    attribute(m, "INTEGER");
    maps(paths);
  }
  attribute("From_Node", "INTEGER");
  attribute("Model_Name_To_Node", "INTEGER");
  maps(paths);
  attribute("To_Node", "INTEGER");
  attribute("Sequence_Number", "INTEGER");
  attribute("Value", "FLOAT");
  attribute("Status", "INTEGER");
  maps({"A", "I"});
  h.push_back("End_Header");
  return h;
}

TEST_F(Gff, TheWorkedExampleIsWrittenByteForByte) {
  load(sat_model());
  gff_at(0.0, 1, "HOT");
  std::vector<std::string> expected = {
      "Description: GFF output from TELKAR v2020" + std::string(16, ' '),
      "Description: SAT" + std::string(21, ' '),
      "Description: 05 May       2026",
      "Description: 10:42:17",
      "Description: Parameter case    1 HOT",
      "Format: ASCII",
  };
  for (const std::string& line : header_block({"SAT", "SAT:PANEL"})) expected.push_back(line);
  expected.push_back(
      "1 0.00000 1 10 1 \"TOP PLATE\" 20.0000 1500.00 0.0 0.0 0.0 0.0 0.0 0.500000 0.300000 0.800000 0.0 0.0 0.0 "
      "0.0 0.0 0.0");
  expected.push_back(
      "1 0.00000 2 1 1 \"NODE 1\" 20.0000 10.0000 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0");
  EXPECT_EQ(lines_of("B.GFF"), expected);
}

TEST_F(Gff, TheEntityTextSwitchesBlocksByTheSubstringsItHolds) {
  struct Case {
    const char* text;
    GffSwitches switches;
  };
  for (const Case& c : {Case{"", {1, 1, 1, 1}}, Case{"NODES,CONSTANTS", {0, 1, 0, 1}},
                        Case{"XCONDUCTORSX", {0, 0, 1, 0}}, Case{"nodes", {0, 0, 0, 0}}, Case{"FOO", {0, 0, 0, 0}}}) {
    EXPECT_EQ(GZBLKS(text_padded(c.text, 256)), c.switches) << c.text;
  }
}

// Record types are numbered over the blocks present; a block of constants
// needs constants, a fluid block fluid nodes.
TEST_F(Gff, BlocksFollowTheSwitchesAndTheModelsCounts) {
  mdb::ModelDescription d = chain_model("MIXED", 2);
  mdb::FluidNode f;
  f.number = 10;
  f.FT = "WATER";
  f.T = 15.0;
  f.P = 2.0e5;
  f.FL = 0.2;
  f.FLA = 7.85e-5;
  d.main.fluid_nodes = {f};
  d.main.integer_constants = {{"COUNT", 3}};
  d.main.character_constants = {{"EMPTY", ""}, {"NAME", "A B"}};
  load(d);
  struct Case {
    const char* entities;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {"NODES", {"Record: Thermal_Node", "Record: Fluid_Node"}},
      {"CONSTANTS", {"Record: Integer_User_Constant", "Record: Character_User_Constant"}},
      {"",
       {"Record: Thermal_Node", "Record: Thermal_Conductor", "Record: Fluid_Node", "Record: Fluid_Conductor",
        "Record: Integer_User_Constant", "Record: Character_User_Constant"}},
      {"BLOCKS", {}},
  };
  std::int32_t case_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entities);
    gff_at(0.0, case_number, "T", "B" + std::to_string(case_number), c.entities);
    const std::vector<std::string> lines = lines_of("B" + std::to_string(case_number) + ".GFF");
    ++case_number;
    std::vector<std::string> records;
    std::vector<int> numbers;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].starts_with("Record: ")) {
        records.push_back(lines[k]);
        ASSERT_EQ(lines[k + 1].substr(0, 31), "  Comment: This is record type ");
        numbers.push_back(std::stoi(lines[k + 1].substr(31, 4)));
      }
    }
    EXPECT_EQ(records, c.records);
    for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], static_cast<int>(k) + 1);
    // Data lines carry the numbers of the header, each type after the one before.
    int last = 0;
    std::size_t data = 0;
    for (const std::string& line : lines) {
      if (line.empty() || line[0] < '1' || line[0] > '9' || line[1] != ' ') continue;
      EXPECT_GE(line[0] - '0', last) << line;
      last = line[0] - '0';
      ++data;
    }
    EXPECT_EQ(last, static_cast<int>(numbers.size()));
    if (c.records.empty()) {
      EXPECT_EQ(data, 0u);
      EXPECT_EQ(lines.size(), 7u);  // five descriptions, the format, End_Header
    }
  }
  // Strings are trimmed; a blank one is a blank between quotes.
  const std::vector<std::string> lines = lines_of("B1.GFF");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 0.00000 1 \"NAME\" \"A B\""), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2 0.00000 1 \"EMPTY\" \" \""), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 0.00000 1 \"COUNT\" 3"), lines.end());
}

// A file per case and per solution: a time not after the last one of the
// same case starts the next file of the case.
TEST_F(Gff, OutputTimesStartTheFilesOfTheirCases) {
  load(chain_model("FILES", 2));
  gff_at(0.0, 0, "ORIGINAL");
  gff_at(10.0, 0, "ORIGINAL");
  gff_at(10.0, 0, "ORIGINAL");  // the same time again: a new solution
  gff_at(0.0, 0, "ORIGINAL");
  gff_at(0.0, 1, "HOT", "C");
  const auto headers = [](const std::string& file) {
    const auto lines = lines_of(file);
    return std::count(lines.begin(), lines.end(), "End_Header");
  };
  const auto slices = [](const std::string& file, const std::string& time) {
    const auto lines = lines_of(file);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with("1 " + time); });
  };
  EXPECT_EQ(headers("B.GFF"), 1);
  EXPECT_EQ(slices("B.GFF", "0.00000 "), 2);  // two nodes
  EXPECT_EQ(slices("B.GFF", "10.0000 "), 2);
  EXPECT_EQ(slices("B.GFF2", "10.0000 "), 2);
  EXPECT_EQ(slices("B.GFF3", "0.00000 "), 2);
  EXPECT_EQ(headers("C.GFF"), 1);
  EXPECT_FALSE(fs::exists("C.GFF2"));
  EXPECT_EQ(lines_of("C.GFF")[4], "Description: Parameter case    1 HOT");
}

// The value edit: "*" is G12.6, else FORMAT must be one real edit; a field
// wider than 26 characters or with inner blanks is refused. Zero and the
// undefined value have their own texts.
TEST_F(Gff, FieldTextsFollowTheValueEdit) {
  double undefined = 0.0;
  const std::int32_t word = kUndefined;
  std::memcpy(&undefined, &word, sizeof word);
  struct Case {
    const char* format;
    double value;
    const char* field;  // nullptr: refused
  };
  const std::vector<Case> cases = {
      {"*", 20.0, "20.0000"},
      {"*", 0.0625, "0.625000E-01"},
      {"*", 0.0, "0.0"},
      {"*", -0.0, "0.0"},
      {"E12.4", 0.0, "0.0"},
      {"*", undefined, "NULL"},
      {"F10.3", 20.0, "20.000"},
      {"  F10.3 ", -1.5, "-1.500"},
      {"1PF10.3", 2.0, "20.000"},
      {"E12.4E3", 1500.0, "0.1500E+004"},
      {"ES10.3", 1500.0, "1.500E+03"},
      {"EN12.3", 1500.0, "1.500E+03"},
      {"G10.3", 20.0, "20.0"},
      {"F5.1", 1.0e10, "*****"},
      // At its narrowest width an edit holds a value; one column less, none.
      {"F4.3", 0.5, ".500"},
      {"F3.3", 0.5, nullptr},
      {"E9.4", 0.5, ".5000E+00"},
      {"E8.4", 0.5, nullptr},
      {"E8.4E1", 0.5, ".5000E+0"},
      {"E7.4E1", 0.5, nullptr},
      {"1PE10.4", 0.5, "5.0000E-01"},
      {"1PE9.4", 0.5, nullptr},
      {"-1PE9.4", 0.5, ".0500E+01"},
      {"ES10.4", 0.5, "5.0000E-01"},
      {"ES9.4", 0.5, nullptr},
      {"EN10.4", 1.0, "1.0000E+00"},
      {"EN9.4", 1.0, nullptr},
      {"G9.4", 2.0e10, ".2000E+11"},
      {"G8.4", 2.0e10, nullptr},
      {"F30.3", 20.0, nullptr},
      {"I5", 20.0, nullptr},
      {"A10", 20.0, nullptr},
      {"F5.1,I5", 20.0, nullptr},
      {"(F10.3)", 20.0, nullptr},
      {"F10", 20.0, nullptr},
      {"1PE11.4", 20.0, "2.0000E+01"},
      {"", 20.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::optional<io::Format> f = gff_value_format(text_padded(c.format, 8));
    std::optional<std::string> field;
    if (f) field = SETVU(*f, c.value);
    if (c.field == nullptr) {
      EXPECT_FALSE(field.has_value()) << *field;
    } else {
      ASSERT_TRUE(field.has_value());
      EXPECT_EQ(*field, c.field);
    }
  }
}

// Texts longer than 253 characters are written whole: a character constant
// in the GFF file and as a CSV field.
TEST_F(Gff, LongTextsAreWrittenWhole) {
  mdb::ModelDescription d = chain_model("LONG", 1);
  const std::string long_text = std::string(130, 'A') + " " + std::string(125, 'B');  // 256
  d.main.character_constants = {{"NOTE", long_text}};
  load(d);
  gff_at(0.0, 0, "ORIGINAL", "B", "CONSTANTS");
  const std::vector<std::string> lines = lines_of("B.GFF");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 0.00000 1 \"NOTE\" \"" + long_text + "\""), lines.end());

  constexpr int kCsv = 21;
  ASSERT_EQ(io::unit_open(kCsv, "L.csv", io::Form::Formatted, "UNKNOWN"), 0);
  std::int32_t status = -1;
  PARHDC(text_padded("(NOTE)", 256), 1, kCsv, status);
  ASSERT_EQ(status, 0) << printed();
  PARCSV(text_padded("(NOTE)", 256), 0, 1, kCsv, status);
  ASSERT_EQ(status, 0) << printed();
  io::unit_close(kCsv);
  const std::vector<std::string> csv = lines_of("L.csv");
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[3], "0,ORIGINAL, 0.0000E+00,\"" + long_text + "\"");
}

TEST_F(Gff, FailuresEndTheRun) {
  load(chain_model("FAIL", 2));
  // A FORMAT that is not one real edit (the model's blocks set it), at the
  // first data line.
  gcc_setformat("I5");
  auto frame = fatal_frame([] { gff_at(0.0, 0, "ORIGINAL"); });
  EXPECT_EQ(frame, frame_of(FrameKind::Seterx, gff_format_refusal("I5"), 4, 1, "GRECDB"));
  gcc_setformat("*");
  // More submodels than the map can name.
  FLAGS.NumSubmodels = 101;
  frame = fatal_frame([] { MODNAM(); });
  EXPECT_EQ(frame, frame_of(FrameKind::Seterx, "Too many submodels for PLOXEN output routine", 4, 1, "MODNAM"));
  FLAGS.NumSubmodels = 1;
  // A file that cannot be opened.
  frame = fatal_frame([] { gff_at(0.0, 2, "T", "no-such-folder/B"); });
  std::string joined;
  for (const std::string& line : frame) joined += line + "\n";
  EXPECT_NE(joined.find("Cannot open GFF file no-such-folder/B.GFF"), std::string::npos) << joined;
  // Too little dynamic core for the counters: before any file is opened.
  FLAGS.NextFreeIntCore = FLAGS.LenDynamicCore;
  frame = fatal_frame([] { gff_at(0.0, 3, "T", "D"); });
  EXPECT_EQ(frame, frame_of(FrameKind::Seterx,
                            "Insufficient space to generate parameter case GFF file@ Reserve more memory using DYSTOR "
                            "on the $EXECUTION line of the model file.",
                            4, 1, "PARGFF"));
  EXPECT_FALSE(fs::exists("D.GFF"));
}

// A file that cannot be opened: the frame keeps its wording, with the I/O
// status and its reason; the line at the end of the run names the file and
// the reason.
TEST_F(Gff, AFileThatCannotBeOpenedIsNamedWithTheReasonAtTheEndOfTheRun) {
  load(chain_model("FAIL", 2));
  const auto frame = fatal_frame([] { gff_at(0.0, 2, "T", "no-such-folder/B"); });
  EXPECT_EQ(frame, frame_of(FrameKind::Seterx,
                            "Cannot open GFF file " + text_padded("no-such-folder/B.GFF", 255) +
                                "@C++ I/O error   5002 (no such file or directory)",
                            4, 2, "PARGFF"));
  EXPECT_EQ(run_end_line(1, "FAIL", "PRINT.TXT"),
            "FAIL: exit status 1: Cannot open GFF file no-such-folder/B.GFF: no such file or directory (printed output: "
            "PRINT.TXT)");
}

TEST_F(Gff, ASubmodelPathOfMoreThan200CharactersIsFatal) {
  mdb::ModelDescription d = chain_model("DEEP", 1);
  d.main.name = std::string(24, 'R');
  mdb::Submodel* parent = &d.main;
  for (int level = 1; level <= 8; ++level) {
    mdb::Submodel s;
    s.name = std::string(23, static_cast<char>('A' + level)) + std::to_string(level);
    s.nodes = {node(1)};
    parent->children.push_back(s);
    parent = &parent->children.back();
  }
  load(d);
  const auto frames = [&] {
    try {
      MODNAM();
    } catch (const RunEnded&) {
      return take_frames();
    }
    return std::vector<std::vector<std::string>>{};
  }();
  ASSERT_EQ(frames.size(), 1u);
  // Eight names of 24 characters and their colons fit, the ninth does not.
  const std::string so_far = [] {
    std::string p;
    for (int level = 1; level <= 8; ++level)
      p += (p.empty() ? "" : ":") + std::string(23, static_cast<char>('A' + level)) + std::to_string(level);
    return std::string(24, 'R') + ":" + p;
  }();
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx,
                     "Strange model nesting in submodel : " + text_padded(so_far.substr(0, 200), 200), 4, 4, "MODNAM"));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
