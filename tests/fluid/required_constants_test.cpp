// The table of solutions in docs/model-kit.md against the fluid solutions
// themselves: for a model with thermal and fluid nodes, one with fluid nodes
// only and one with thermal nodes only, every numeric control constant is
// left undefined in turn, and a constant counts as required when the
// solution then ends the run with "Control constant <name> not specified".
// The set found must be the set the document's row names for that model, so
// that neither can drift from the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fluid/fgenfi.hpp"
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Every numeric control constant with its place in GLOR or GLOI.
struct Slot {
  std::string name;
  double* real;
  std::int32_t* integer;
};

std::vector<Slot> numeric_constants() {
  return {
#define CC_REAL(NAME, name) {#NAME, &GLOR.NAME, nullptr},
#define CC_INT(NAME, name) {#NAME, nullptr, &GLOI.NAME},
#include "frame/control_constants.def"
  };
}

void make_undefined(const Slot& s) {
  const std::int32_t word = 2147483647;
  if (s.real != nullptr) {
    std::memcpy(s.real, &word, sizeof word);
    std::memcpy(reinterpret_cast<char*>(s.real) + sizeof word, &word, sizeof word);
  } else {
    *s.integer = word;
  }
}

// The names a row of the document's table of solutions requires of a model
// with (or without) fluid and thermal nodes. The row's last cell reads
// "`A`, `B`; with fluid nodes: `C`; with thermal nodes: `D`".
std::set<std::string> documented(const std::string& routine, bool fluid, bool thermal) {
  std::ifstream in(std::filesystem::path(TNA_SOURCE_DIR) / "docs" / "model-kit.md");
  const std::string head = "| `tna::" + routine + "()`";
  std::set<std::string> names;
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0) continue;
    found = true;
    const std::size_t end = line.find_last_of('|');
    const std::size_t start = line.find_last_of('|', end - 1);
    std::istringstream segments(line.substr(start + 1, end - start - 1));
    for (std::string segment; std::getline(segments, segment, ';');) {
      if (segment.find("with fluid nodes:") != std::string::npos && !fluid) continue;
      if (segment.find("with thermal nodes:") != std::string::npos && !thermal) continue;
      for (std::size_t a = segment.find('`'); a != std::string::npos; a = segment.find('`', a + 1)) {
        const std::size_t b = segment.find('`', a + 1);
        names.insert(segment.substr(a + 1, b - a - 1));
        a = b;
      }
    }
  }
  EXPECT_TRUE(found) << "no row " << head << " in docs/model-kit.md";
  return names;
}

// The printed text in upper case with the message frames' line breaks and
// labels taken out, so that a wrapped problem text reads as one line.
std::string flattened(const std::string& printed) {
  std::string s;
  bool blank = false;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const char c = printed[i];
    if (c == '\n' && i + 1 < printed.size() && printed[i + 1] == '@') {
      i += 1;  // the frame's "@" that starts the next line
      blank = true;
      continue;
    }
    if (c == ' ' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !s.empty()) s += ' ';
    blank = false;
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

// The four fluid solutions, by name.
struct RequiredSolution {
  const char* name;
  void (*call)();
};
constexpr RequiredSolution kFluidSolutions[] = {
    {"FLTNTS", FLTNTS},
    {"FLTMTS", FLTMTS},
    {"FLTNTF", FLTNTF},
    {"FGENFI", FGENFI},
};

class RequiredConstants : public FluidFixture {
 protected:
  // The constants whose absence alone makes `solution` end the run with its
  // "not specified" message, on the model `d` with the controls of a short
  // plain run.
  std::set<std::string> required(const std::function<void()>& solution, const mdb::ModelDescription& d) {
    reset_model();
    load_fluid(d);
    recorder.install();
    single_phase_controls(2.0);
    GLOR.DTPMAX = 100.0;
    const GlorRecord reals = GLOR;
    const GloiRecord integers = GLOI;
    std::set<std::string> found;
    for (const Slot& s : numeric_constants()) {
      GLOR = reals;
      GLOI = integers;
      make_undefined(s);
      const std::size_t from = printed().size();
      const int status = run_end_status(solution);
      const std::string said = flattened(printed().substr(from));
      if (status == 1 && said.find("CONTROL CONSTANT " + s.name + " NOT SPECIFIED") != std::string::npos)
        found.insert(s.name);
    }
    return found;
  }
  BlockRecorder recorder;
};

TEST_F(RequiredConstants, TheDocumentedTableNamesWhatEachFluidSolutionRequires) {
  struct Model {
    const char* what;
    mdb::ModelDescription description;
    bool fluid, thermal;
  };
  const Model models[] = {
      {"thermal and fluid nodes", wall_chain_model(1), true, true},
      {"fluid nodes only", pipe_model(1), true, false},
      {"thermal nodes only", thermal_only_model(), false, true},
  };
  for (const RequiredSolution& s : kFluidSolutions) {
    for (const Model& m : models) {
      SCOPED_TRACE(std::string(s.name) + ", " + m.what);
      const std::set<std::string> want = documented(s.name, m.fluid, m.thermal);
      const std::set<std::string> got = required(s.call, m.description);
      std::string missing, extra;
      for (const std::string& n : got)
        if (!want.count(n)) missing += " " + n;
      for (const std::string& n : want)
        if (!got.count(n)) extra += " " + n;
      EXPECT_EQ(missing, "") << "required by the solution, not in the document's row";
      EXPECT_EQ(extra, "") << "in the document's row, not required by the solution";
      EXPECT_GE(got.size(), 5u);
    }
  }
}

TEST_F(RequiredConstants, WithoutAnyControlConstantOneMessageNamesEveryOneTheSolutionRequires) {
  // A description without "control_constants": the solution's one message
  // names the whole of its documented row, so that one run tells all.
  for (const RequiredSolution& s : kFluidSolutions) {
    SCOPED_TRACE(s.name);
    reset_model();
    load_fluid(wall_chain_model(1));
    recorder.install();
    for (const Slot& slot : numeric_constants()) make_undefined(slot);
    const std::size_t from = printed().size();
    EXPECT_EQ(run_end_status(s.call), 1);
    const std::string said = flattened(printed().substr(from));
    const std::string head = std::string(s.name) + ": CONTROL CONSTANTS ";
    const std::size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    const std::size_t end = said.find(" NOT SPECIFIED", at);
    ASSERT_NE(end, std::string::npos) << said;
    std::set<std::string> named;
    std::istringstream list(said.substr(at + head.size(), end - at - head.size()));
    for (std::string name; list >> name;) {
      if (!name.empty() && name.back() == ',') name.pop_back();
      named.insert(name);
    }
    EXPECT_EQ(named, documented(s.name, true, true));
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
