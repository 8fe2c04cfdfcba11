// The loading sequence at its seams: fluid network lists, inter-model link
// tables and what the defaults refuse; lists the main model may leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/pcs_thermal.hpp"
#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds raw lists and small models in memory, replaces single loader stages (the load seams) with
// lambdas that record their calls or fail on purpose, loads the model, and checks the global
// arrays, the directory words and the printed error frames. Three helpers build typed raw lists.
// add_fluid_nodes and fluid_model give a three-submodel model with fluid nodes and a mass-flow
// link. Each test installs its seams or hooks before loading, since the loader calls whatever is
// installed at that moment. Error tests compare the printed frame, which names the model, the
// submodel, the stage and its status.
mdb::RawList seam_reals(std::int32_t list, std::vector<double> v) {
  return {list, mdb::ItemKind::Real, {}, std::move(v), {}, 1};
}
mdb::RawList seam_ints(std::int32_t list, std::vector<std::int32_t> v) {
  return {list, mdb::ItemKind::Integer, std::move(v), {}, {}, 1};
}
// Text items carry their width per item; the integer and real helpers pass 1.
mdb::RawList texts(std::int32_t list, std::vector<std::string> v, std::int32_t len) {
  return {list, mdb::ItemKind::Text, {}, {}, std::move(v), len};
}

// The fluid lists of a submodel with the given fluid node numbers and, when
// `link` is set, one mass-flow link between its first two fluid nodes.
void add_fluid_nodes(mdb::Submodel& sm, const std::vector<std::int32_t>& numbers, bool link) {
  const std::size_t f = numbers.size();
  // Each list gets distinct values, base + k for the k-th node; for example, list 205 gives SUB2's
  // two nodes 205 and 206, which the pressure check below relies on.
  auto values = [f](double base) {
    std::vector<double> v;
    for (std::size_t k = 0; k < f; ++k) v.push_back(base + static_cast<double>(k));
    return v;
  };
  // Lists 201 to 239 are pushed in rising order; list 201 gives the user numbers that the other
  // lists follow item by item.
  sm.raw_lists.push_back(seam_ints(201, numbers));
  for (std::int32_t list = 202; list <= 215; ++list) sm.raw_lists.push_back(seam_reals(list, values(list)));
  sm.raw_lists.push_back(texts(216, std::vector<std::string>(f, "AMMONIA"), 24));
  sm.raw_lists.push_back(texts(217, std::vector<std::string>(f, "LOOP"), 24));
  sm.raw_lists.push_back(texts(218, std::vector<std::string>(f, "F"), 1));
  // The link pairs numbers[0] with numbers[1], so `link` needs at least two fluid node numbers.
  if (link) {
    sm.raw_lists.push_back(seam_ints(219, {numbers[0], numbers[1]}));
    sm.raw_lists.push_back(seam_reals(220, {0.05}));
    sm.raw_lists.push_back(seam_reals(222, {1.5}));
    sm.raw_lists.push_back(texts(223, {"A"}, 1));
  }
  // List 231 starts at 0.0, not at its list number, so its values are 0, 1, ...
  sm.raw_lists.push_back(seam_reals(231, values(0.0)));
  sm.raw_lists.push_back(texts(232, std::vector<std::string>(f, "LIQ"), 4));
  for (std::int32_t list = 233; list <= 238; ++list) sm.raw_lists.push_back(seam_reals(list, values(list)));
  sm.raw_lists.push_back(texts(239, std::vector<std::string>(f, "P&T"), 4));
}

// MAIN with fluid node 60, SUB1 without fluid nodes, SUB2 with 50 and 51 and a link.
mdb::ModelDescription fluid_model() {
  mdb::ModelDescription d = chain_model("FLUIDMOD", 2);
  add_fluid_nodes(d.main, {60}, false);
  mdb::Submodel sub1;
  sub1.name = "SUB1";
  sub1.nodes = {node(1)};
  mdb::Submodel sub2;
  sub2.name = "SUB2";
  sub2.nodes = {node(1)};
  add_fluid_nodes(sub2, {50, 51}, true);
  d.main.children = {sub1, sub2};
  // The flag words must agree with the lists: 1 + 0 + 2 fluid nodes and SUB2's single link.
  d.sizes.flag_words[32] = 3;  // NumFluidNodes
  d.sizes.flag_words[33] = 1;  // NumMassFlowLinks
  return d;
}

class LoadSeamsTest : public LoadFixture {};

TEST_F(LoadSeamsTest, FluidListsLoadWhenTheFluidSeamsAreFilled) {
  std::vector<std::int32_t> fpcsa_calls, loadup_calls;
  // The stub reports success with zero flag and length, so loading goes on without a fluid store
  // being built; only the submodel number is recorded.
  load_seams().sfpcsa = [&](Mat<std::int32_t>, std::int32_t, std::int32_t, std::int32_t, Mat<std::int32_t>,
                            std::int32_t m, std::int32_t, std::int32_t, std::int32_t, Vec<std::int32_t>, std::int32_t&,
                            std::int32_t& flag, std::int32_t& length, std::int32_t& status) {
    fpcsa_calls.push_back(m);
    flag = 0;
    length = 0;
    status = 0;
  };
  load_seams().loadup = [&](Mat<std::int32_t>, std::int32_t, std::int32_t m, Vec<std::int32_t>, Mat<std::int32_t>,
                            std::int32_t& status) {
    loadup_calls.push_back(m);
    status = 0;
  };
  load_seams().sflpcs = [](std::int32_t, std::int32_t, Mat<std::int32_t>, std::int32_t, Vec<std::int32_t>, std::int32_t,
                           std::int32_t&, std::int32_t& status) { status = 0; };
  const std::int32_t status = load_model(fluid_model());
  // The seams are restored before any assertion, so a failing ASSERT cannot leave these stubs in
  // place for later tests.
  reset_load_seams();
  ASSERT_EQ(status, 0) << printed();
  // Each stage runs once per submodel, in directory order, even for SUB1, which has no fluid
  // nodes.
  EXPECT_EQ(fpcsa_calls, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(loadup_calls, (std::vector<std::int32_t>{1, 2, 3}));
  // Fluid nodes in directory order, their submodels, the directory words.
  EXPECT_EQ(gar_fluidnodenums(1), 60);
  EXPECT_EQ(gar_fluidnodenums(3), 51);
  EXPECT_EQ(gar_fluidnodemodelnums(1), 1);
  EXPECT_EQ(gar_fluidnodemodelnums(2), 3);
  EXPECT_EQ(gar_fluidnodemodelnums(3), 3);
  // Word 16 is a running count of fluid nodes before each submodel: MAIN adds 1, SUB1 0 and SUB2
  // 2, giving 0, 1, 1, 3; word 17 counts links the same way.
  const std::int32_t fluid_words[] = {0, 1, 1, 3};
  const std::int32_t link_words[] = {0, 0, 0, 1};
  for (int m = 1; m <= 4; ++m) {
    EXPECT_EQ(gar_modeldirectory(16, m), fluid_words[m - 1]) << m;
    EXPECT_EQ(gar_modeldirectory(17, m), link_words[m - 1]) << m;
  }
  EXPECT_EQ(gar_fluidnodepressures(2), 205.0);  // SUB2's first fluid node
  // Volume of SUB2's second node: list 234 gives 234 + 1 = 235, so volumes come from list 234.
  EXPECT_EQ(gar_fluidnodevolumes(3), 235.0);
  // Texts are padded with blanks to their item width: 24 here and 4 for "P&T".
  EXPECT_EQ(std::string(gar_fluidnodefluidtypes(2).view()), text_padded("AMMONIA", 24));
  EXPECT_EQ(std::string(gar_fluidnodestatedescriptors(3).view()), "P&T ");
  EXPECT_EQ(gar_massflowlinkcondnodepairs(1), 50);
  EXPECT_EQ(gar_massflowlinkflowrates(1), 0.05);
  EXPECT_EQ(gar_massflowlinkfittinglosses(1), 1.5);
  // Defaults of the fluid network after loading.
  for (int f = 1; f <= 3; ++f) {
    // These lists are not written by add_fluid_nodes, so the values checked here are the ones the
    // loader fills in.
    EXPECT_EQ(gar_fluidnodewatervapoursinkrates(f), 0.0);
    EXPECT_EQ(std::string(gar_fluidnodevolumecontrolflags(f).view()), "A");
  }
  EXPECT_EQ(gar_massflowlinktypes(1), 1);
  EXPECT_EQ(gar_massflowlinkphasesepflags(2, 1), 0);
}

TEST_F(LoadSeamsTest, ASeamThatFailsEndsTheLoadWithItsStage) {
  struct Case {
    const char* label;
    std::function<void()> install;
  };
  // Each case makes one stage fail with status 3; the label is the stage text the error frame must
  // name.
  const Case cases[] = {
      {"Failed to create FPCS",
       [] {
         load_seams().sfpcsa = [](Mat<std::int32_t>, std::int32_t, std::int32_t, std::int32_t, Mat<std::int32_t>,
                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, Vec<std::int32_t>,
                                  std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t& status) { status = 3; };
       }},
      {"Failed updating F nodes",
       [] {
         load_seams().loadup = [](Mat<std::int32_t>, std::int32_t, std::int32_t, Vec<std::int32_t>, Mat<std::int32_t>,
                                  std::int32_t& status) { status = 3; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case needs a fresh store and capture, because the previous case ended the run.
    store_reset_for_tests();
    make_run_end_throw();
    capture_print();
    c.install();
    EXPECT_EQ(load_model(chain_model("SEAMS", 2)), kEnded);
    EXPECT_TRUE(has_frame(
        printed(), expected_frame(FrameKind::Seterx, loading_error_text("SEAMS", 1, c.label, 3), 4, 5, "LOADB ")))
        << printed();
  }
}

TEST_F(LoadSeamsTest, ASetUpThatFailsPrintsItsBannerAndEndsTheRun) {
  // A parameter-case file whose state cannot be written: banner 4, then the
  // fatal end of the run (exit status 1 in a real run).
  mdb::ModelDescription d = chain_model("BANNER", 2);
  // FLAGS is indexed from 1 while the computed sizes are a 0-based vector, hence k - 1.
  for (int k = 1; k <= kFlagsWords; ++k) FLAGS(k) = mdb::compute_entry_sizes(d).flags[static_cast<std::size_t>(k - 1)];
  SVMNAM(d.model_name);
  write(d);
  // The parameter file holds only the options header, so the setup gets as far as the state file.
  std::ofstream(dir() / "BANNER.PAR") << "$OPTIONS\n";
  // The state dump hook fails with status 1, which is what triggers banner 4.
  run_setup_hooks().dmpcom = [](int, std::int32_t& status) { status = 1; };
  bool run_ended = false;
  // The fatal end of the run surfaces here as a RunEnded exception, caught so that the output can
  // be checked.
  try {
    MAINA(gfl_getmodelname());
  } catch (const RunEnded&) {
    run_ended = true;
  }
  EXPECT_TRUE(run_ended);
  const std::vector<std::string> banner = {"", "", " *** PROGRAM FAILS IN USING SCRATCH FILE ***", "", ""};
  const std::vector<std::string> lines = split_lines(printed());
  // std::search requires the five banner lines, blank lines included, to appear one after another
  // in the output.
  EXPECT_NE(std::search(lines.begin(), lines.end(), banner.begin(), banner.end()), lines.end()) << printed();
  // The end of the run deletes the state file and keeps the parameter file.
  EXPECT_FALSE(std::filesystem::exists(dir() / "BANNER.COM"));
  EXPECT_TRUE(std::filesystem::exists(dir() / "BANNER.PAR"));
}

TEST_F(LoadSeamsTest, InterModelLinkTablesGrowInTheirRegions) {
  // Submodel 1 holds one linear and one fluidic conductor to submodel 2.
  mdb::ModelDescription d = chain_model("LINKS", 3);
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(1), node(2)};
  d.main.children = {sub};
  // Lists 30 and 32 hold one link each, four words per link, which the stub below checks; lists 22
  // and 24 give the values 0.75 and 0.5 checked after loading.
  d.main.raw_lists = {seam_reals(22, {0.75}),   seam_reals(24, {0.5}),       texts(26, {"A"}, 1),
                      texts(28, {"A"}, 1), seam_ints(30, {0, 3, 1, 2}), seam_ints(32, {1, 1, 0, 1})};
  d.sizes.flag_words[2] = 3;  // NumLinearConds: 2 own + 1 inter-model
  d.sizes.flag_words[3] = 1;  // NumFluidicConds: 1 inter-model
  struct Call {
    std::int32_t n;
    std::int64_t position;
    std::int32_t negate, first_conductor, m, list;
  };
  std::vector<Call> calls;
  // The stub reads the item with SCOMII into the window from position - 1 + n up to position - 1 +
  // capacity, and reports status 1 when it does not get exactly four words per link.
  load_seams().sgtlnk = [&](std::int32_t capacity, std::int32_t n, std::int64_t position, std::int32_t& status,
                            std::int32_t negate, std::int32_t first, std::int32_t m, std::int32_t list, int unit,
                            Vec<std::int32_t> core) {
    calls.push_back({n, position, negate, first, m, list});
    // Read the item as the link reader does and leave five words per link.
    std::int32_t count = 0;
    SCOMII(static_cast<std::int32_t>(position - 1 + n), static_cast<std::int32_t>(position - 1 + capacity), list, unit,
           core, count, status);
    if (status == 0 && count != 4 * n) status = 1;
  };
  std::vector<std::string> stages;
  load_seams().slkall = [&](Vec<std::int32_t>, std::int32_t& status) {
    stages.push_back("SLKALL");
    status = 0;
  };
  load_seams().slkpts = [&](Vec<std::int32_t>, std::int32_t& status) {
    stages.push_back("SLKPTS");
    status = 0;
  };
  load_seams().slkctr = [&](Vec<std::int32_t> core, std::int32_t&, std::int32_t& status) {
    stages.push_back("SLKCTR " + std::to_string(core(2)) + " " + std::to_string(core(4)) + " " +
                     std::to_string(core(6)));
    status = 0;
  };
  prepare(d);
  write(d);
  ASSERT_EQ(load(), 0) << printed();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].list, 30);
  EXPECT_EQ(calls[0].position, 12);
  // The second call gets first conductor 1 and negate set, so the fluidic table is numbered from
  // its own start with the opposite sign flag.
  EXPECT_EQ(calls[0].first_conductor, 3);  // after the submodel's two own linear conductors
  EXPECT_EQ(calls[0].negate, 0);
  EXPECT_EQ(calls[1].list, 32);
  EXPECT_EQ(calls[1].negate, 1);
  EXPECT_EQ(calls[1].first_conductor, 1);
  // Table 3 grows downward and ends just before the identification area.
  EXPECT_EQ(calls[1].position + 5, gar_dynamiccoreint(7));
  // The stages run in this order, once each; the numbers are core words 2, 4 and 6 when SLKCTR is
  // called.
  EXPECT_EQ(stages, (std::vector<std::string>{"SLKALL", "SLKPTS", "SLKCTR 5 0 5"}));
  EXPECT_EQ(gar_linearconds(3), 0.75);
  EXPECT_EQ(gar_fluidicconds(1), 0.5);
  EXPECT_EQ(gar_modeldirectory(4, 2), 3);
}

TEST_F(LoadSeamsTest, MainModelWithoutNodeCopyListHasTheEmptyList) {
  mdb::ModelDescription d = chain_model("NOCOPY", 3);
  prepare(d);
  std::vector<mdb::Record> records = mdb::encode(d);
  // List 35 is dropped from the encoded records before they are written.
  std::erase_if(records, [](const mdb::Record& r) { return r.info.list == 35; });
  poke<std::int32_t>(*list_data(records, 1, 0), 2 * 34 + 1, 0);
  write_encoded((dir() / "NOCOPY.MDB").string(), records);
  ASSERT_EQ(load(), 0) << printed();
  // A missing node-copy list still leaves a two-word empty list, 2 then 0, at the end of the
  // chained thermal store.
  EXPECT_EQ(FLAGS.LenNodeCopyList, 2);
  EXPECT_EQ(gar_pcsthermalold(FLAGS.LenPCSThermalOld - 1), 2);
  EXPECT_EQ(gar_pcsthermalold(FLAGS.LenPCSThermalOld), 0);
}

// The main model's control constants are the solutions' settings (TABS,
// STEFAN, DTMAX ...): a list one short fails the loading, naming the list
// and its length, rather than leaving them all at 0.
TEST_F(LoadSeamsTest, MainModelControlConstantsOfTheWrongLengthFailTheLoading) {
  mdb::ModelDescription d = chain_model("SHORTCC", 2);
  mdb::WriteOptions o;
  // The edit leaves the main model's list 68 one value short, 75 of 76, as the expected message
  // states.
  o.faults.item_edits = {{1, 68, 1, {}, {}, {}}};
  // The load must fail and name the list and both lengths, rather than leaving the control
  // constants at 0.
  EXPECT_NE(load_model(d, o), 0) << printed();
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "List 68 (control constants) holds 75 values where 76 are "
                                                  "expected@Loading submodel 1 (SHORTCC) of the model data file "
                                                  "SHORTCC.MDB@The main model's list holds every local and global "
                                                  "control constant",
                                                  3, 1, "LOADQ ")))
      << printed();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
