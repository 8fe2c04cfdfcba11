// The model kit's execution block: statements that start no solution (or no
// statements at all) leave every temperature as the initial block set it, and
// the printed output says so with a warning, and the line on standard error
// at the end of the run names it; statements that start one give no such
// warning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/run_end.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/store/message_frames.hpp"
#include "tools/model_kit/standard_blocks.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class KitExecution : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    capture_print();
  }
  void TearDown() override {
    reset_model_blocks();
    FrameFixture::TearDown();
  }
};

TEST_F(KitExecution, StatementsThatStartNoSolutionAreWarnedOf) {
  const std::vector<std::string> warning =
      frame_of(FrameKind::Seterx,
               "The execution block ran no solution@No solution routine was called: no temperature of the model was "
               "computed",
               2, 1, "EXECTN");
  // The line on standard error at the end of the run names the warning, so
  // that a run that computed nothing does not end in silence there.
  const std::string line =
      "KITMODEL: exit status 0; warning: The execution block ran no solution (printed output: PRINT.TXT)";
  struct Case {
    const char* name;
    std::function<void()> execution;
    bool warned;
    std::int32_t mlevel = 0;
  };
  const Case cases[] = {
      {"no execution statements", {}, true},
      {"control constants only", [] { gcc_settimend(100.0); }, true},
      // As every solution's frame notes its start (the thermal solutions'
      // own test shows they do).
      {"a solution started", [] { note_solution_started(); }, false},
      // Warnings filtered out by MLEVEL are neither printed nor named.
      {"control constants only, warnings filtered", [] { gcc_settimend(100.0); }, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_reset_for_tests();
    capture_print();
    GLOI.MLEVEL = c.mlevel;
    kit::ModelStatements m;
    m.execution = c.execution;
    register_model_blocks(kit::standard_blocks(m));
    model_blocks().EXECTN();
    const auto frames = printed_frames(printed());
    if (c.warned) {
      EXPECT_EQ(frames, (std::vector<std::vector<std::string>>{warning}));
    } else {
      EXPECT_TRUE(frames.empty()) << printed();
    }
    EXPECT_EQ(run_end_line(0, "KITMODEL", "PRINT.TXT"), c.warned ? line : "");
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
