// Fixture of the node-list, prefix, group-list and analysis-case arrays
// tests: a fresh frame with the printed output captured, and the framed
// messages expected in it. The small models in memory come from
// list_model_builder.hpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/list_model_builder.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing {

// A fresh frame, an empty group-list cache and printed output captured.
class ListFixture : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    capture_print();
  }
  void TearDown() override {
    store_reset_for_tests();
    FrameFixture::TearDown();
  }
  // Frames printed since the last call.
  std::vector<std::vector<std::string>> new_frames() {
    const std::string all = printed();
    const std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return printed_frames(fresh);
  }
  // Exactly one SETERX frame was printed since the last call, with this text.
  void expect_message(std::string_view text, int severity, int number, std::string_view routine) {
    const auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u) << "expected one message: " << text;
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, text, severity, number, routine));
  }
  void expect_no_message() { EXPECT_TRUE(new_frames().empty()); }

 private:
  std::size_t seen_ = 0;
};

}  // namespace tna::testing
