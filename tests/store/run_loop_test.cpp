// The store's run loop: the base run only, in block order, whatever nodes the
// model has.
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

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class RunLoop : public FrameFixture {
 protected:
  // Each test starts from a reset store with a throwing run end and captured output. It registers
  // IN0001 and EXECTN blocks that log their calls, IN0001 together with the parameter name current
  // at that moment.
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
  // A different name is set so the log shows that the base run switches it to ORIGINAL before the
  // initial block.
  gcc_setparnam("SOMETHING ELSE");
  std::int32_t status = -1;
  run_base_case(0, "MODEL", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN"}));
}

TEST_F(RunLoop, AModelWithFluidNodesRunsItsBlocks) {
  FLAGS.NumFluidNodes = 3;
  std::int32_t status = -1;
  // run_end_status gives -1 when nothing ends the run: fluid nodes neither stop the base run nor
  // print anything.
  EXPECT_EQ(run_end_status([&] { run_base_case(0, "MODEL", status); }), -1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001 ORIGINAL", "EXECTN"}));
  EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
