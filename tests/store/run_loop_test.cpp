// The run loop of this build: the base run only, in block order; a
// parameter-case file or fluid nodes end the run with one message.
#include "store/run_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing {
namespace {

class RunLoop : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
    ModelBlocks b;
    b.IN0001 = [this] { calls.push_back("IN0001 " + std::string(text_trimmed(gcc_getparnam()))); };
    b.EXECTN = [this] { calls.push_back("EXECTN"); };
    register_model_blocks(b);
  }
  void TearDown() override {
    store_reset_for_tests();
    FrameFixture::TearDown();
  }
  std::vector<std::string> calls;
};

TEST_F(RunLoop, TheBaseRunIsTheInitialThenTheExecutionBlockUnderOriginal) {
  gcc_setparnam("SOMETHING ELSE");
  std::int32_t status = -1;
  PARAMX(0, "MODEL", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN"}));
}

TEST_F(RunLoop, ParameterCasesAndFluidModelsEndTheRunWithOneMessage) {
  struct Case {
    std::int32_t par_present;
    std::int32_t fluid_nodes;
    std::string text;
    int number;
  };
  const std::vector<Case> cases = {
      {1, 0, "PARAMX: Parameter cases are not run by this build@Remove the parameter-case file to run the base case",
       6},
      {0, 3, "PARAMX: Models with fluid nodes are not run by this build@The fluid solutions are not part of it", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    frame_reset_for_tests();
    make_run_end_throw();
    capture_print();
    calls.clear();
    FLAGS.NumFluidNodes = c.fluid_nodes;
    std::int32_t status = 0;
    EXPECT_EQ(run_end_status([&] { PARAMX(c.par_present, "MODEL", status); }), 1);
    EXPECT_TRUE(calls.empty());
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, c.text, 4, c.number, "PARAMX"));
  }
}

}  // namespace
}  // namespace tna::testing
