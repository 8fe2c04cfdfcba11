// A fluid type that the model's blocks change during a call: the solutions
// keep each node's fluid type number between property calls and must follow
// the new name from the node's next property call on, as when every call
// resolved the name. Checked on a fluid node heated beside a block: after the
// switch its temperature and the block's share out the heat with the new
// fluid's capacity (from the property library at the name the test gives);
// and a name that no fluid has, set from the blocks, ends the run where the
// solution meets it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fluid/fgenfi.hpp"
#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/strings.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct KeptSolution {
  const char* name;
  void (*run)();
};

constexpr double kHeat = 5.0;  // W into the fluid node

class KeptFluidTypes : public FluidFixture {
 protected:
  // The node pair (fluid node 1 of water beside the 10 J/K block), the fluid
  // node heated by kHeat; 1 s steps to timend.
  void load(double timend) {
    load_fluid(node_pair_model());
    single_phase_controls(timend);
    GLOR.RELXCA = GLOR.FRLXCA = 1.0e-6;
    GLOR.RELXMA = 1.0e-8;
    gar_fluidnodeheatsources(1) = kHeat;
  }
  // Blocks whose V10001 names `fluid` as node 1's fluid type at the first
  // call at or after `at`, noting the time and both temperatures there.
  void switch_fluid_at(double at, std::string fluid) {
    ModelBlocks b;
    b.V10001 = [this, at, fluid] {
      if (switched_ || GLOR.TIMEO < at) return;
      switched_ = true;
      switch_time_ = GLOR.TIMEO;
      fluid_at_switch_ = gar_fluidnodetemps(1);
      block_at_switch_ = gar_thermalnodetemps(1);
      text_assign(gar_fluidnodefluidtypes(1), fluid);
    };
    register_model_blocks(b);
  }
  bool switched_ = false;
  double switch_time_ = 0.0, fluid_at_switch_ = 0.0, block_at_switch_ = 0.0;
};

// R11 liquid at 2 bar and 20-30 degrees holds about a third of the heat per
// kelvin that water does: a solution that kept water's type number would warm
// the pair about three times too slowly. Within 3 %: FLTMTS notes the block's
// temperature of its thermal step.
TEST_F(KeptFluidTypes, ASwitchOfTheFluidDuringTheCallHeatsThePairWithTheNewFluid) {
  const KeptSolution solutions[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}};
  for (const KeptSolution& s : solutions) {
    SCOPED_TRACE(s.name);
    reset_model();
    switched_ = false;
    load(40.0);
    switch_fluid_at(10.0, "R11");
    ASSERT_EQ(run_end_status(s.run), -1) << printed();
    ASSERT_TRUE(switched_);
    EXPECT_EQ(std::string(text_trimmed(gar_fluidnodefluidtypes(1).view())), "R11");
    const double t_fluid = gar_fluidnodetemps(1), t_block = gar_thermalnodetemps(1);
    const double p = gar_fluidnodepressures(1), t_mid = 0.5 * (t_fluid + fluid_at_switch_);
    const std::int32_t r11 = FTYPEI("R11");
    const double c_fluid = XRHO(p, t_mid, 0.0, r11, 2) * kPipeArea * kPipeLength * XCP(p, t_mid, 0.0, r11, 2);
    const double stored = c_fluid * (t_fluid - fluid_at_switch_) + 10.0 * (t_block - block_at_switch_);
    const double supplied = kHeat * (GLOR.TIMEO - switch_time_);
    EXPECT_NEAR(stored, supplied, 0.03 * supplied)
        << "fluid " << fluid_at_switch_ << " -> " << t_fluid << ", block " << block_at_switch_ << " -> " << t_block;
    // The pair warmed as R11 warms, not as water would have.
    EXPECT_GT(t_fluid - fluid_at_switch_,
              2.0 * supplied / (XRHO(p, t_mid, 0.0, 2, 2) * kPipeArea * kPipeLength * XCP(p, t_mid, 0.0, 2, 2) + 10.0));
  }
}

TEST_F(KeptFluidTypes, ANameNoFluidHasSetFromTheBlocksEndsTheRunWhereTheSolutionMeetsIt) {
  const KeptSolution solutions[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}, {"FGENFI", FGENFI}};
  for (const KeptSolution& s : solutions) {
    SCOPED_TRACE(s.name);
    reset_model();
    switched_ = false;
    load(20.0);
    switch_fluid_at(5.0, "WATR");
    EXPECT_EQ(run_end_status(s.run), 1);
    ASSERT_TRUE(switched_);
    EXPECT_GE(GLOR.TIMEO, 5.0 - 1.0e-9);  // the steps before the switch were made
    for (const char* words : {"Problem............: Unrecognised fluid type.", "Fluid specified: 'WATR'",
                              "Node 1 in main model", "(FTYPEI, 1)"})
      EXPECT_TRUE(printed_contains(printed(), words)) << words << "\n" << printed();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
