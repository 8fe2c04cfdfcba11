// Fixture of the parameter-case tests: a fresh frame, store and parameter-case
// state per test in a private folder, printed output captured, the run's end
// turned into an exception, and a small model with user constants in three
// submodels that the model-data writer writes and the loader loads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/files.hpp"
#include "frame/messages.hpp"
#include "paramcases/records.hpp"
#include "runtime/units.hpp"
#include "store/state_file.hpp"
#include "tests/store/load_support.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing {

class ParFixture : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    par_reset_for_tests();
    reset_model_blocks();
  }
  void TearDown() override {
    par_reset_for_tests();
    reset_model_blocks();
    LoadFixture::TearDown();
  }

  // The frames printed since the last call (or the capture's start); starts a
  // fresh capture.
  std::vector<std::vector<std::string>> take_frames() {
    auto frames = printed_frames(printed());
    capture_print();
    return frames;
  }
  // The printed lines since the last call; starts a fresh capture.
  std::vector<std::string> take_lines() {
    auto lines = split_lines(printed());
    capture_print();
    return lines;
  }

  // The frame of a failure (severity 3) or warning (severity 2) message.
  static std::vector<std::string> failure(std::string_view text, int number, std::string_view routine) {
    return frame_of(FrameKind::Seterx, text, 3, number, routine);
  }
  static std::vector<std::string> warning(std::string_view text, int number, std::string_view routine) {
    return frame_of(FrameKind::Seterx, text, 2, number, routine);
  }

  // Writes the parameter-case file (bytes as given) and opens it on its unit.
  void open_par(std::string_view content, const std::string& name = "CONSTS.PAR") {
    {
      std::ofstream out(dir() / name, std::ios::binary);
      out << content;
    }
    ASSERT_EQ(io::unit_open(kUnitParameters, (dir() / name).string(), io::Form::Formatted, "OLD"), 0);
  }

  // Main model CONSTS (user constants: real ALPHA 1.5, integer COUNT 3,
  // character LABEL "AB" and TITLE "HELLO"; NODES 4, NODESM 2) with the
  // submodel PLATE (real ALPHA 2.5 and TIMEND 60, character NAME "XYZ",
  // NODES 7), which holds PANEL (real BETA 0.5). TIMEND, NLOOP and WIDTH are
  // defined control constants, DTIMEI and NRLXCC are not.
  static mdb::ModelDescription constants_model() {
    mdb::ModelDescription d = chain_model("CONSTS", 2);
    d.main.real_constants = {{"ALPHA", 1.5}};
    d.main.integer_constants = {{"COUNT", 3}};
    d.main.character_constants = {{"LABEL", "AB"}, {"TITLE", "HELLO"}};
    d.main.NODES = 4;
    d.main.NODESM = 2;
    mdb::Submodel plate;
    plate.name = "PLATE";
    plate.nodes = {node(1)};
    plate.real_constants = {{"ALPHA", 2.5}, {"TIMEND", 60.0}};
    plate.character_constants = {{"NAME", "XYZ"}};
    plate.NODES = 7;
    mdb::Submodel panel;
    panel.name = "PANEL";
    panel.nodes = {node(1)};
    panel.real_constants = {{"BETA", 0.5}};
    plate.children.push_back(panel);
    d.main.children.push_back(plate);
    d.control_constants["TIMEND"] = {true, 100.0};
    d.control_constants["NLOOP"] = {true, 50};
    d.control_constants["WIDTH"] = {true, 132};
    return d;
  }

  void load_constants_model() {
    ASSERT_EQ(load_model(constants_model()), 0) << printed();
    capture_print();
  }
  // The constants model loaded and its state dumped to CONSTS.COM on the
  // state unit, as the run's set-up leaves it before the cases
  // (close_state_and_cases ends both).
  void load_constants_model_with_state() {
    load_constants_model();
    ASSERT_EQ(io::unit_open(kUnitState, (dir() / "CONSTS.COM").string(), io::Form::Unformatted, "UNKNOWN"), 0);
    std::int32_t status = -1;
    DMPCOM(kUnitState, status);
    ASSERT_EQ(status, 0);
  }
  void close_state_and_cases() {
    io::unit_close(kUnitState, "DELETE");
    io::unit_close(kUnitParameters);
  }
};

}  // namespace tna::testing
