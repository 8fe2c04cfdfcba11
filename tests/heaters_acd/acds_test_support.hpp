// Support for the analysis-case solution manager's tests: a small loaded model
// with submodels (the model-data writer, then the loader in-process), its
// analysis-case files written by the analysis-case writer, and look-ups of
// internal node indices and GR conductor numbers independent of the manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "heaters_acd/acds_manager.hpp"
#include "store/model_directory.hpp"
#include "tests/store/load_support.hpp"
#include "tests/store/node_list_model.hpp"
#include "tests/support/run_end_guard.hpp"
#include "tools/acd_writer/acd_writer.hpp"

namespace tna::testing {

// SAMPLE: main nodes 1, 2, 3 and 99 (boundary), GR 1-2 and 1-3 and an
// inter-model GR from main node 2 to SUB1 node 10; SUB1 (nodes 10, 11) with
// its child INNER (node 20, GR 20-10 defined by INNER); SUB2 (node 5).
inline mdb::ModelDescription acds_sample_model() {
  mdb::ModelDescription d = chain_model("SAMPLE", 3);
  d.main.nodes.push_back(node(99, 'B', -270.0));
  d.main.radiative = {conductor(1, 2, 0.5), conductor(1, 3, 0.25)};
  mdb::InterModelConductor gr;
  gr.kind = mdb::ConductorKind::Radiative;
  gr.first = {std::nullopt, 2};
  gr.second = {std::string("SUB1"), 10};
  gr.value = 0.125;
  d.main.inter_model_conductors.push_back(gr);
  mdb::Submodel sub1;
  sub1.name = "SUB1";
  sub1.nodes = {node(10), node(11)};
  sub1.linear = {conductor(10, 11, 1.0)};
  mdb::Submodel inner;
  inner.name = "INNER";
  inner.nodes = {node(20)};
  mdb::InterModelConductor gr_inner;
  gr_inner.kind = mdb::ConductorKind::Radiative;
  gr_inner.first = {std::nullopt, 20};
  gr_inner.second = {std::string("SUB1"), 10};
  gr_inner.value = 0.0625;
  inner.inter_model_conductors.push_back(gr_inner);
  sub1.children.push_back(inner);
  mdb::Submodel sub2;
  sub2.name = "SUB2";
  sub2.nodes = {node(5)};
  d.main.children = {sub1, sub2};
  return d;
}

class AcdsFixture : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    acds_reset_for_tests();
  }
  void TearDown() override {
    acds_reset_for_tests();
    LoadFixture::TearDown();
  }

  void load_sample() {
    ASSERT_EQ(load_model(acds_sample_model()), 0);
    ASSERT_FALSE(ended);
    (void)new_frames();
  }
  void write_acd(const acd::Description& d) { acd::write_acd(d, dir() / acd::default_file_name(d)); }
  // acds_open on the model; the exit status it ended the run with, or -1.
  int open(const std::string& name = "SAMPLE") {
    return run_end_status([&] { acds_open(name); });
  }
  int update(double timem) {
    GLOR.TIMEM = timem;
    return run_end_status([] { acds_dynamicupdate(); });
  }

  // Internal index of node `number` of the submodel (1 main, in directory order).
  static std::int32_t node_index(std::int32_t submodel, std::int32_t number) {
    const Mat<std::int32_t> dir = model_directory();
    for (std::int64_t i = dir(kDirThermalNodes, submodel) + 1; i <= dir(kDirThermalNodes, submodel + 1); ++i) {
      if (gar_thermalnodenums(i) == number) return static_cast<std::int32_t>(i);
    }
    ADD_FAILURE() << "no node " << number << " in submodel " << submodel;
    return 0;
  }
  // The GR conductor holding the value (the sample's values differ).
  static std::int32_t gr_with_value(double value) {
    for (std::int64_t k = 1; k <= gar_radiativeconds.size(); ++k) {
      if (gar_radiativeconds(k) == value) return static_cast<std::int32_t>(k);
    }
    ADD_FAILURE() << "no GR of value " << value;
    return 0;
  }

  // Frames printed since the last look.
  std::vector<std::vector<std::string>> new_frames() {
    const std::string all = printed();
    const std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return printed_frames(fresh);
  }
  void expect_message(std::string_view text, int severity, int number, std::string_view routine) {
    const auto frames = new_frames();
    ASSERT_FALSE(frames.empty()) << "expected: " << text;
    EXPECT_EQ(frames.front(), frame_of(FrameKind::Seterx, text, severity, number, routine)) << text;
  }

 private:
  std::size_t seen_ = 0;
};

}  // namespace tna::testing
