// Test fixture of the printed output: a fresh frame and store per test, the
// printed output captured into a file, fixed job texts, a page of 60 lines,
// the run end made to throw, and a small two-submodel model with thermal and
// fluid nodes, an "X" node and user-defined node entities.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tests/support/test_model.hpp"

namespace tna::testing {

inline void set_text(char* field, std::size_t n, std::string_view value) { text_assign(TextRef(field, n), value); }

class OutputFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    make_run_end_throw();
    set_text(JOBINF.RunDate, sizeof JOBINF.RunDate, "12 December  2026");
    set_text(JOBINF.RunTime, sizeof JOBINF.RunTime, "21:30:00");
    set_text(JOBINF.ModelName, sizeof JOBINF.ModelName, "TESTMODEL");
    SLDINB();  // 60 lines per page, unit 6, page 1
    GLOI.WIDTH = 132;
    GLOI.MLEVEL = 0;
    GLOI.TRACE = 0;
    gcc_setheader("");
    gcc_settform("*");
    gcc_settformf("*");
    gcc_setthead("");
    gcc_setsolver("");
    gcc_setmodule("");
    capture_print();
  }
  void TearDown() override {
    store_reset_for_tests();
    FrameFixture::TearDown();
  }

  std::vector<std::string> lines() { return split_lines(printed()); }

  // Lines printed since the last call.
  std::vector<std::string> new_lines() {
    std::vector<std::string> all = lines();
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

  // The message frames printed so far.
  std::vector<std::vector<std::string>> frames() { return printed_frames(printed()); }
  bool printed_message(std::string_view text, int severity, int number, std::string_view routine) {
    const std::vector<std::string> want = frame_of(FrameKind::Seterx, text, severity, number, routine);
    for (const auto& f : frames())
      if (f == want) return true;
    return false;
  }
  // Number and routine of every printed frame, as "ROUTINE n".
  std::vector<std::string> message_ids() {
    std::vector<std::string> ids;
    for (const auto& f : frames()) {
      for (const std::string& l : f) {
        const std::size_t at = l.find("| MESSAGE");
        if (at != std::string::npos) ids.push_back(l);
      }
    }
    return ids;
  }

 private:
  std::size_t seen_ = 0;
};

// MAIN: thermal nodes 1, 2, 3 (status "X"), fluid nodes 10, 11.
// PANEL (level 1): thermal nodes 5, 6, fluid node 20.
// User entities: real "HEATERPOWER" (11 characters), integer "ZONE",
// character "OWNER".
inline TestModel two_submodel_model() {
  TestModel model;
  TestSubmodel main;
  main.name = "MAIN";
  main.level = 0;
  main.nodes = {test_node(1), test_node(2), test_node(3, 'X')};
  main.fluid_nodes = {10, 11};
  TestSubmodel panel;
  panel.name = "PANEL";
  panel.level = 1;
  panel.nodes = {test_node(5), test_node(6)};
  panel.fluid_nodes = {20};
  model.submodels = {main, panel};
  model.dynamic_core = 4000;
  return model;
}

inline void fill_two_submodel_values() {
  // Thermal nodes 1..5 (internal), fluid nodes 1..3 (positions).
  const char* labels[] = {"FIRST NODE", "SECOND NODE", "EXCLUDED NODE", "PANEL FRONT", "PANEL BACK"};
  for (int i = 1; i <= 5; ++i) {
    text_assign(gar_thermalnodelabels(i), labels[i - 1]);
    gar_thermalnodetemps(i) = 10.0 * i + 0.25;
    gar_thermalnodecapacitances(i) = 100.0 * i;
    gar_thermalnodeheatsourcessolar(i) = 1.5 * i;
    gar_thermalnodeheatsourcesplanet(i) = 2.0 * i;
    gar_thermalnodeheatsourcesalbedo(i) = 0.5 * i;
    gar_thermalnodeheatsourcesinternal(i) = -1.0 * i;
  }
  const char* fluid_labels[] = {"LOOP INLET", "LOOP OUTLET", "PANEL PIPE"};
  for (int f = 1; f <= 3; ++f) {
    text_assign(gar_fluidnodelabels(f), fluid_labels[f - 1]);
    gar_fluidnodetemps(f) = 270.0 + f;
    gar_fluidnodepressures(f) = 1.0e5 + f;
    text_assign(gar_fluidnodefluidtypes(f), "WATER");
    text_assign(gar_fluidnodeflowregimes(f), "LIQ");
    text_assign(gar_fluidnodestatuses(f), "F");
  }
  SPRSIZ(1) = 2;
  SPRSIZ(2) = 3;
  SPRSIZ(3) = 1;
  SPRSIZ(4) = 1;
  SPRSIZ(5) = 1;
  SPRNOD.resize(2, 3);
  text_assign(SPRNOD(1, 1), "HEATERPOWER");
  text_assign(SPRNOD(1, 2), "ZONE");
  text_assign(SPRNOD(1, 3), "OWNER");
  gar_thermalnodeuserentityvalsreal.allocate(5);
  gar_thermalnodeuserentityvalsint.allocate(5);
  gar_thermalnodeuserentityvalschar.allocate(5, 24);
  gar_fluidnodeuserentityvalsreal.allocate(3);
  gar_fluidnodeuserentityvalsint.allocate(3);
  gar_fluidnodeuserentityvalschar.allocate(3, 24);
  for (int i = 1; i <= 5; ++i) {
    gar_thermalnodeuserentityvalsreal(i) = 5.0 * i;
    gar_thermalnodeuserentityvalsint(i) = 100 + i;
    text_assign(gar_thermalnodeuserentityvalschar(i), "THERMAL TEAM");
  }
  for (int f = 1; f <= 3; ++f) {
    gar_fluidnodeuserentityvalsreal(f) = -7.0 * f;
    gar_fluidnodeuserentityvalsint(f) = 200 + f;
    text_assign(gar_fluidnodeuserentityvalschar(f), "FLUID TEAM");
  }
}

// Golden files of whole pages (tests/data/output).
inline void compare_with_golden(const std::string& text, const std::string& name) {
  compare_with_golden_file(text, "output", name);
}

}  // namespace tna::testing
