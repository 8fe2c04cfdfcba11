// Global arrays: allocation from the model sizes, refusals, the dynamic core and SPRZER.
#include "frame/global_arrays.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The example model's FLAGS as its entry program writes them.
void set_example_flags() {
  // by_word[k] is word k; index 0 is unused.
  const std::int32_t by_word[42] = {0,       130, 156, 0,  1401, 0, 1, 0,  0, 0, 0,    2,    0, 49,
                                    25,      16,  1,   92, 0,    0, 0, 0,  0, 0, 7030, 2,    1, 133,
                                    1003377, 1,   0,   0,  0,    0, 0, 22, 1, 0, 0,    2802, 0, 0};
  // Copies words 1 to 41 in order. The ASSERTs in the first test check a few of them: 130 thermal
  // nodes, 92 control constants, a dynamic core of 1003377, and both free-core pointers at 1.
  for (int k = 1; k <= 41; ++k) FLAGS(k) = by_word[k];
  // Only the first two SPRSIZ words are set. The per-node entity counts stay 0, so the thermal
  // user-entity value array comes out empty.
  SPRSIZ(1) = 1;
  SPRSIZ(2) = 3;
}

// Shares the fresh-state fixture, so each test can call gar_allocate once on unallocated arrays.
class GlobalArraysTest : public FrameFixture {};

// Allocates from the counts that gar_counts_from_flags derives from the example's FLAGS, then
// checks extents, text lengths and initial contents.
TEST_F(GlobalArraysTest, ExampleModelAllocatesEveryArrayWithItsExtent) {
  set_example_flags();
  // These guards fail first if set_example_flags put a value in the wrong word, before the size
  // table is blamed.
  ASSERT_EQ(FLAGS.LenDynamicCore, 1003377);
  ASSERT_EQ(FLAGS.NumAllControlConstants, 92);
  ASSERT_EQ(FLAGS.LenPCSFluid, 22);
  ASSERT_EQ(FLAGS.NextFreeIntCore, 1);
  gar_allocate(gar_counts_from_flags());

  // Each row pairs a name for the failure message with the size read now and the extent it must
  // have. Pair arrays hold two node numbers per conductor (2 × 156 = 312). gar_pcsthermal takes
  // the computed length 6228 rather than a stored word. LOCI takes two entries per model against
  // gar_modelnames' one.
  const struct {
    const char* name;
    std::int64_t size;
    std::int64_t expected;
  } sizes[] = {
      {"gar_thermalnodetemps", gar_thermalnodetemps.size(), 130},
      {"gar_thermalnodelabels", gar_thermalnodelabels.size(), 130},
      {"gar_thermalnodeheatsourcesinternal", gar_thermalnodeheatsourcesinternal.size(), 130},
      {"gar_thermalnodeuserentityvalsreal", gar_thermalnodeuserentityvalsreal.size(), 0},
      {"gar_linearconds", gar_linearconds.size(), 156},
      {"gar_linearcondacts", gar_linearcondacts.size(), 156},
      {"gar_linearcondnodepairs", gar_linearcondnodepairs.size(), 312},
      {"gar_radiativeconds", gar_radiativeconds.size(), 1401},
      {"gar_radiativecondnodepairs", gar_radiativecondnodepairs.size(), 2802},
      {"gar_fluidicconds", gar_fluidicconds.size(), 0},
      {"gar_vfaccondnodepairs", gar_vfaccondnodepairs.size(), 0},
      {"gar_pcsthermal", gar_pcsthermal.size(), 6228},
      {"gar_pcsthermalold", gar_pcsthermalold.size(), 7030},
      {"gar_pcsptrsthermalold", gar_pcsptrsthermalold.size(), 130},
      {"gar_pcsfluid", gar_pcsfluid.size(), 22},
      {"gar_pcsptrsfluid", gar_pcsptrsfluid.size(), 0},
      {"gar_controlconstnames", gar_controlconstnames.size(), 92},
      {"gar_dynamiccoreint", gar_dynamiccoreint.size(), 1003377},
      {"gar_dynamiccorereal", gar_dynamiccorereal.size(), 1003377},
      {"gar_userconstvaluesreal", gar_userconstvaluesreal.size(), 1},
      {"gar_userconstnames", gar_userconstnames.size(), 1},
      {"gar_userconstvalueschar", gar_userconstvalueschar.size(), 0},
      {"gar_modelnames", gar_modelnames.size(), 1},
      {"gar_arrayinfolist", gar_arrayinfolist.size(), 0},
      {"gar_fluidnodetemps", gar_fluidnodetemps.size(), 0},
      {"gar_massflowlinkflowrates", gar_massflowlinkflowrates.size(), 0},
      {"gar_massflowlinkphasesepflags", gar_massflowlinkphasesepflags.size(), 0},
      {"gar_nodealiasnames", gar_nodealiasnames.size(), 0},
      {"LOCI", LOCI.size(), 2},
  };
  // EXPECT rather than ASSERT, so one wrong extent still reports all the others.
  for (const auto& s : sizes) EXPECT_EQ(s.size, s.expected) << s.name;

  // Two-dimensional arrays and text lengths.
  EXPECT_EQ(gar_modeldirectory.rows(), 18);
  // The model directory has 18 rows and one column more than the model count: 1 + 1 = 2 here.
  EXPECT_EQ(gar_modeldirectory.cols(), 2);
  EXPECT_EQ(gar_pcsptrsthermal.rows(), 6);
  EXPECT_EQ(gar_pcsptrsthermal.cols(), 130);
  // The text element lengths: 18 for control constant names, 24 for node labels and 1 for node
  // statuses.
  EXPECT_EQ(gar_controlconstnames.elem_len(), 18);
  EXPECT_EQ(gar_thermalnodelabels.elem_len(), 24);
  EXPECT_EQ(gar_thermalnodestatuses.elem_len(), 1);

  // Value-initialised: zeros and blanks.
  for (double v : gar_dynamiccorereal) ASSERT_EQ(v, 0.0);
  // ASSERT stops at the first non-zero element instead of reporting up to a million failures.
  for (std::int32_t v : gar_pcsthermalold) ASSERT_EQ(v, 0);
  // Text arrays start as blanks: 130 labels × 24 characters, and 130 one-character statuses.
  EXPECT_EQ(gar_thermalnodelabels.vec().pool().view(), std::string(130 * 24, ' '));
  EXPECT_EQ(gar_thermalnodestatuses.vec().pool().view(), std::string(130, ' '));
  for (std::int64_t j = 1; j <= 2; ++j)
    for (std::int64_t i = 1; i <= 18; ++i) ASSERT_EQ(gar_modeldirectory(i, j), 0);
}

// Every array against the extents of its table, with a distinct value for
// every count so that a count wired to the wrong array shows.
TEST_F(GlobalArraysTest, EveryArrayTakesTheExtentOfItsTable) {
  // The fields are set in declaration order. The 2, 3 and 4 near the end are per-node entity
  // counts, which show up as the multipliers 2, 3 and 4 on the user-entity rows of the table.
  const GarCounts c{3,  5,  18, 7,  11, 13, 17, 92, 19, 23, 29, 31, 37, 41,
                    43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 2,  3,  4,  89};
  gar_allocate(c);
  // Counts used in several rows get short names taken from the values in c. For example, 83 sizes
  // every thermal-node array and 6 × 83 thermal pointers.
  const std::int64_t NT = 83, NF = 41, NM = 59, NL = 53, NR = 67, NG = 37, NV = 89, NS = 79;
  // Comparing the text length as well as the element count catches a text array built with the
  // right size but the wrong element length.
  struct Expected {
    std::int64_t elements;
    std::int64_t text_length;  // 0 for numbers
  };
  // Keys are the array names exactly as the macro stringifies them.
  const std::map<std::string, Expected> expected = {
      {"gar_arrayinfolist", {3, 0}},
      {"gar_arraynames", {17, 18}},
      {"gar_arrayinfopointers", {17, 0}},
      {"gar_arrayvalueschar", {23, 133}},
      {"gar_arrayvaluesint", {43, 0}},
      {"gar_arrayvaluesreal", {71, 0}},
      {"gar_fluidiccondnodepairs", {2 * NG, 0}},
      {"gar_linearcondnodepairs", {2 * NL, 0}},
      {"gar_radiativecondnodepairs", {2 * NR, 0}},
      {"gar_vfaccondnodepairs", {2 * NV, 0}},
      {"gar_controlconstnames", {92, 18}},
      {"gar_dynamiccoreint", {5, 0}},
      {"gar_dynamiccorereal", {5, 0}},
      {"gar_fluidiccondacts", {NG, 1}},
      {"gar_fluidicconds", {NG, 0}},
      {"gar_fluidnodecompliances", {NF, 0}},
      {"gar_fluidnodecoordsx", {NF, 0}},
      {"gar_fluidnodecoordsy", {NF, 0}},
      {"gar_fluidnodecoordsz", {NF, 0}},
      {"gar_fluidnodeflowareas", {NF, 0}},
      {"gar_fluidnodeflowregimes", {NF, 4}},
      {"gar_fluidnodeheatsources", {NF, 0}},
      {"gar_fluidnodeheattransferareas", {NF, 0}},
      {"gar_fluidnodehydraulicdiameters", {NF, 0}},
      {"gar_fluidnodelabels", {NF, 24}},
      {"gar_fluidnodelengths", {NF, 0}},
      {"gar_fluidnodemassflowsources", {NF, 0}},
      {"gar_fluidnodemasssourcespecenthalpies", {NF, 0}},
      {"gar_fluidnodemasssourcespechumidities", {NF, 0}},
      {"gar_fluidnodemasssourcetemps", {NF, 0}},
      {"gar_fluidnodemodelnums", {NF, 0}},
      {"gar_fluidnodenums", {NF, 0}},
      {"gar_fluidnodepressures", {NF, 0}},
      {"gar_fluidnoderelhumidities", {NF, 0}},
      {"gar_fluidnodespecenthalpies", {NF, 0}},
      {"gar_fluidnodespechumidities", {NF, 0}},
      {"gar_fluidnodestatedescriptors", {NF, 4}},
      {"gar_fluidnodestatuses", {NF, 1}},
      {"gar_fluidnodetemps", {NF, 0}},
      {"gar_fluidnodefluidtypes", {NF, 24}},
      {"gar_fluidnodeuserentityvalschar", {2 * NF, 24}},
      {"gar_fluidnodeuserentityvalsint", {3 * NF, 0}},
      {"gar_fluidnodeuserentityvalsreal", {4 * NF, 0}},
      {"gar_fluidnodevapourqualities", {NF, 0}},
      {"gar_fluidnodewatervapoursinkrates", {NF, 0}},
      {"gar_fluidnodevolumes", {NF, 0}},
      {"gar_fluidnodevolumechangerates", {NF, 0}},
      {"gar_fluidnodevolumecontrolflags", {NF, 1}},
      {"gar_fluidnodewallroughnesses", {NF, 0}},
      {"gar_linearcondacts", {NL, 1}},
      {"gar_linearconds", {NL, 0}},
      {"gar_massflowlinkphasesepflags", {2 * NM, 0}},
      {"gar_massflowlinkenthalpies", {NM, 0}},
      {"gar_massflowlinkevapheatfluxes", {NM, 0}},
      {"gar_massflowlinkfittinglosses", {NM, 0}},
      {"gar_massflowlinkflowrates", {NM, 0}},
      {"gar_massflowlinkconds", {NM, 0}},
      {"gar_massflowlinkcondnodepairs", {2 * NM, 0}},
      {"gar_massflowlinkstatuses", {NM, 1}},
      {"gar_massflowlinkpressuresources", {NM, 0}},
      {"gar_massflowlinkpsourcederivs", {NM, 0}},
      {"gar_massflowlinktypes", {NM, 0}},
      {"gar_massflowlinkvapquals", {NM, 0}},
      {"gar_massflowlinkphasesepvapquals", {2 * NM, 0}},
      {"gar_modeldirectory", {18 * (NS + 1), 0}},
      {"gar_modelnames", {NS, 24}},
      {"gar_modelstatuses", {NS, 1}},
      {"gar_submodelnames", {NS, 24}},
      {"gar_nodealiasnames", {61, 18}},
      {"gar_nodealiasnumbers", {61, 0}},
      {"gar_pcsfluid", {7, 0}},
      {"gar_pcsptrsfluid", {NF, 0}},
      {"gar_pcsptrsthermal", {6 * NT, 0}},
      {"gar_pcsptrsthermalold", {NT, 0}},
      {"gar_pcsthermal", {11, 0}},
      {"gar_pcsthermalold", {13, 0}},
      {"gar_radiativecondacts", {NR, 1}},
      {"gar_radiativeconds", {NR, 0}},
      {"gar_thermalnodecapacitances", {NT, 0}},
      {"gar_thermalnodecoordsx", {NT, 0}},
      {"gar_thermalnodecoordsy", {NT, 0}},
      {"gar_thermalnodecoordsz", {NT, 0}},
      {"gar_thermalnodeemissivities", {NT, 0}},
      {"gar_thermalnodeincidentfluxesalbedo", {NT, 0}},
      {"gar_thermalnodeincidentfluxesplanet", {NT, 0}},
      {"gar_thermalnodeincidentfluxessolar", {NT, 0}},
      {"gar_thermalnodelabels", {NT, 24}},
      {"gar_thermalnodenums", {NT, 0}},
      {"gar_thermalnodeabsorptivities", {NT, 0}},
      {"gar_thermalnodestatuses", {NT, 1}},
      {"gar_thermalnodestatusescopy", {NT, 1}},
      {"gar_thermalnodesurfaceareas", {NT, 0}},
      {"gar_thermalnodetemps", {NT, 0}},
      {"gar_thermalnodeheatsourcesalbedo", {NT, 0}},
      {"gar_thermalnodeheatsourcesplanet", {NT, 0}},
      {"gar_thermalnodeheatsourcesinternal", {NT, 0}},
      {"gar_thermalnodeheatsourcesother", {NT, 0}},
      {"gar_thermalnodeheatsourcessolar", {NT, 0}},
      {"gar_thermalnodeuserentityvalschar", {2 * NT, 24}},
      {"gar_thermalnodeuserentityvalsint", {3 * NT, 0}},
      {"gar_thermalnodeuserentityvalsreal", {4 * NT, 0}},
      {"gar_userconstnames", {19, 18}},
      {"gar_userconstpointerschar", {29, 0}},
      {"gar_userconstvalueschar", {31, 133}},
      {"gar_userconstvaluesint", {47, 0}},
      {"gar_userconstvaluesreal", {73, 0}},
      {"gar_vfaccondacts", {NV, 1}},
      {"gar_vfacconds", {NV, 0}},
  };
  // This check, together with checked == 108 at the end, ties the table's size to the number of
  // arrays the macro list yields.
  ASSERT_EQ(expected.size(), 108u);
  int checked = 0;
  // if constexpr reads elem_len only for a TextArray and discards that branch for numeric arrays,
  // which give 0 just as the table's numeric rows do.
  const auto text_length = [](const auto& array) -> std::int64_t {
    if constexpr (std::is_same_v<std::decay_t<decltype(array)>, TextArray>) {
      return array.elem_len();
    } else {
      return 0;
    }
  };
  // One call per array keeps the assertions out of the macro expansion.
  const auto check = [&](const char* name, std::int64_t elements, std::int64_t length) {
    const auto it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << name << " is not in the table";
      return;
    }
    EXPECT_EQ(elements, it->second.elements) << name;
    EXPECT_EQ(length, it->second.text_length) << name;
    ++checked;
  };
// Only the name argument is used. It is stringified for the lookup and also read for its size and
// text length; the kind, length and last two macro arguments are ignored.
#define CHECK_ARRAY(kind, name, len, a, b) check(#name, name.size(), text_length(name));
  // Expands to one check call for each global array that TNA_GAR_ARRAYS lists.
  TNA_GAR_ARRAYS(CHECK_ARRAY)
#undef CHECK_ARRAY
  EXPECT_EQ(checked, 108);
  // LOCI is outside the macro list and is checked on its own: 2 × 79 = 158.
  EXPECT_EQ(LOCI.size(), 2 * NS);
}

// Edge cases of gar_allocate: a non-positive family count, per-node entity multipliers, and a
// model count of zero.
TEST_F(GlobalArraysTest, EmptyFamiliesAndUserEntitySizes) {
  GarCounts c;
  c.NumThermalNodes = 130;
  c.NumRealNodeEntities = 3;
  c.NumCharNodeEntities = 2;
  c.NumFluidNodes = -4;  // a count of 0 or less gives an empty array
  c.NumSubmodels = 0;    // the model directory keeps its totals column
  gar_allocate(c);
  // 130 nodes × 3 real entities = 390 values; 130 × 2 character entities = 260 names.
  EXPECT_EQ(gar_thermalnodeuserentityvalsreal.size(), 390);
  EXPECT_EQ(gar_thermalnodeuserentityvalschar.size(), 260);
  // The fluid entity arrays stay empty despite the entity counts, because their node count is not
  // positive.
  EXPECT_EQ(gar_fluidnodeuserentityvalsreal.size(), 0);
  EXPECT_EQ(gar_fluidnodelabels.size(), 0);
  // With no models the directory keeps 18 rows and one column, while the name list is empty.
  EXPECT_EQ(gar_modeldirectory.rows(), 18);
  EXPECT_EQ(gar_modeldirectory.cols(), 1);
  EXPECT_EQ(gar_modelnames.size(), 0);
}

// Runs gar_allocate in a child of the test and returns what it printed.
class GlobalArraysFatalTest : public FrameFixture {
 protected:
  // EXPECT_EXIT runs the block in a child process, and capture_print happens inside it, so the
  // child's unit 6 goes to print.txt. The file is in the shared test directory, so the parent
  // reads it once the child has exited with status 1.
  std::string allocate_and_die(const GarCounts& counts, bool twice) {
    EXPECT_EXIT(
        {
          capture_print();
          gar_allocate(counts);
          if (twice) gar_allocate(counts);
        },
        ::testing::ExitedWithCode(1), "");
    return read_file(dir() / "print.txt");
  }
};

// Default counts allocate without complaint. The repeated call must be refused as fatal, and the
// message names gar_arrayinfolist.
TEST_F(GlobalArraysFatalTest, SecondAllocationNamesTheFirstArray) {
  const std::string out = allocate_and_die(GarCounts{}, true);
  EXPECT_NE(out.find("@@@@  FATAL ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("Global array already allocated"), std::string::npos) << out;
  EXPECT_NE(out.find("Array gar_arrayinfolist is"), std::string::npos) << out;
}

// Each case pushes a single array past what can be allocated. The message must name exactly that
// array.
TEST_F(GlobalArraysFatalTest, AbsurdCountsNameTheArray) {
  struct Case {
    const char* array;
    GarCounts counts;
  };
  std::vector<Case> cases(4);
  cases[0] = {"gar_pcsptrsthermal", {}};
  // 6 pointers per node × 2e9 nodes = 1.2e10 elements.
  cases[0].counts.NumThermalNodes = 2000000000;  // 6 x 2e9 pointers
  cases[1] = {"gar_pcsthermal", {}};
  // About 2.58e10 elements, roughly twelve times the largest 32-bit value.
  cases[1].counts.LenPCSThermal = 4 * 3 * 2147483647LL;
  cases[2] = {"gar_thermalnodeuserentityvalsreal", {}};
  cases[2].counts.NumThermalNodes = 1000;
  // 1000 nodes × 4e6 real entities = 4e9 values. Each count alone is modest; only the product is
  // too large.
  cases[2].counts.NumRealNodeEntities = 4000000;
  cases[3] = {"gar_fluidnodeuserentityvalsint", {}};
  cases[3].counts.NumFluidNodes = std::int64_t{1} << 30;
  // 2^30 × 2^40 = 2^70, so the refusal cannot rest on a wrapped product that happens to look
  // small.
  cases[3].counts.NumIntNodeEntities = std::int64_t{1} << 40;  // the product overflows 64 bits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    const std::string out = allocate_and_die(c.counts, false);
    EXPECT_NE(out.find("Global array too large"), std::string::npos) << out;
    // The trailing blank keeps a name from matching a longer one it prefixes, such as
    // gar_pcsthermal inside gar_pcsthermalold.
    EXPECT_NE(out.find(std::string("Array ") + c.array + " "), std::string::npos) << out;
  }
}

// A refused allocation ends the child with status 1. Afterwards, in this process, counts with 5
// thermal nodes are accepted and the dynamic core gets its 1000 elements.
TEST_F(GlobalArraysTest, AbsurdCountAllocatesNothing) {
  GarCounts c;
  c.LenDynamicCore = 1000;
  c.NumThermalNodes = 2000000000;
  EXPECT_EXIT(gar_allocate(c), ::testing::ExitedWithCode(1), "");
  // The refusal came before anything was taken: the parent can still allocate.
  c.NumThermalNodes = 5;
  gar_allocate(c);
  EXPECT_EQ(gar_dynamiccorereal.size(), 1000);
}

// ---- dynamic core ----

class DynamicCoreTest : public FrameFixture {
 protected:
  // Builds a 100-element dynamic core of each kind. FLAGS.LenDynamicCore and both free pointers
  // are set by hand because the tests below read them from FLAGS. The pointers are 1-based, so 1
  // means the whole core is free.
  void SetUp() override {
    FrameFixture::SetUp();
    GarCounts c;
    c.LenDynamicCore = 100;
    gar_allocate(c);
    FLAGS.LenDynamicCore = 100;
    FLAGS.NextFreeRealCore = 1;
    FLAGS.NextFreeIntCore = 1;
  }
};

// A taker that calls another one, like the cyclic analysis calling a solution.
void inner_solution(std::int64_t real_first_expected) {
  // take_real and take_int return the first index of the block and advance the matching free
  // pointer by the count. The scope puts both pointers back when it ends.
  DynamicCoreScope core;
  const std::int64_t r = core.take_real(30);
  const std::int64_t i = core.take_int(5);
  // The outer scope has already taken 40 reals and 10 integers, so this block starts at real 41
  // and integer 11.
  EXPECT_EQ(r, real_first_expected);
  EXPECT_EQ(i, 11);
  // core_real(r, 30) views 30 reals starting at r. Its element 30 is global element r + 29, which
  // is 70 when r is 41.
  core_real(r, 30)(30) = 7.0;
  // 41 + 30 = 71 reals and 11 + 5 = 16 integers are now in use.
  EXPECT_EQ(FLAGS.NextFreeRealCore, real_first_expected + 30);
  EXPECT_EQ(FLAGS.NextFreeIntCore, 16);
}

// After the inner scope ends, the pointers return to the outer scope's 41 and 11. After the outer
// scope ends they return to 1, yet the value written at element 70 stays.
TEST_F(DynamicCoreTest, NestedBorrowingRestoresBothPointers) {
  {
    DynamicCoreScope outer;
    EXPECT_EQ(outer.take_real(40), 1);
    EXPECT_EQ(outer.take_int(10), 1);
    inner_solution(41);
    EXPECT_EQ(FLAGS.NextFreeRealCore, 41);
    EXPECT_EQ(FLAGS.NextFreeIntCore, 11);
    EXPECT_EQ(gar_dynamiccorereal(70), 7.0);
  }
  EXPECT_EQ(FLAGS.NextFreeRealCore, 1);
  EXPECT_EQ(FLAGS.NextFreeIntCore, 1);
}

// The pointers start at 5 and 9 rather than 1, so a scope that reset them to 1 would also fail.
// The exception's unwinding ends the scope and restores them.
TEST_F(DynamicCoreTest, PointersAreRestoredWhenTheTakerLeavesByException) {
  FLAGS.NextFreeRealCore = 5;
  FLAGS.NextFreeIntCore = 9;
  try {
    DynamicCoreScope core;
    core.take_real(20);
    core.take_int(20);
    throw std::runtime_error("leaving early");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(FLAGS.NextFreeRealCore, 5);
  EXPECT_EQ(FLAGS.NextFreeIntCore, 9);
}

// After 60 of 100 reals are taken the pointer is 61, and the free count is 100 - 61 + 1 = 40.
TEST_F(DynamicCoreTest, ShortageMovesNothing) {
  DynamicCoreScope core;
  EXPECT_EQ(core.take_real(60), 1);
  EXPECT_EQ(core_free_real(), 40);
  // Asking for 41 when 40 remain returns 0 and leaves the pointer at 61.
  EXPECT_EQ(core.take_real(41), 0);  // one too many
  EXPECT_EQ(FLAGS.NextFreeRealCore, 61);
  EXPECT_EQ(core.take_real(40), 61);  // exactly what is left
  EXPECT_EQ(core_free_real(), 0);
  // A zero-length take at the very end returns 101, one past the last element, without failing.
  EXPECT_EQ(core.take_real(0), 101);
  // A negative count also returns 0 and leaves the integer pointer unchanged.
  EXPECT_EQ(core.take_int(-1), 0);
  EXPECT_EQ(FLAGS.NextFreeIntCore, 1);
  // A view from 95 with 10 elements would reach element 104 of a 100-element core, which ends the
  // process.
  EXPECT_EXIT(core_real(95, 10), ::testing::ExitedWithCode(1), "");
}

// ---- SPRZER ----

TEST_F(GlobalArraysTest, SprzerResetsTheUserEntityValues) {
  // The flags give 4 thermal and 2 fluid nodes, and SPRSIZ words 3 to 5 give the per-node entity
  // counts that gar_counts_from_flags reads.
  FLAGS.NumThermalNodes = 4;
  FLAGS.NumFluidNodes = 2;
  SPRSIZ(3) = 1;
  SPRSIZ(4) = 2;
  SPRSIZ(5) = 3;
  gar_allocate(gar_counts_from_flags());
  for (double& v : gar_thermalnodeuserentityvalsreal) v = 1.5;
  for (double& v : gar_fluidnodeuserentityvalsreal) v = 2.5;
  for (std::int32_t& v : gar_thermalnodeuserentityvalsint) v = 3;
  for (std::int32_t& v : gar_fluidnodeuserentityvalsint) v = 4;
  // Each character array holds one 24-character name per node here: 4 thermal and 2 fluid.
  std::fill_n(gar_thermalnodeuserentityvalschar.data(), 4 * 24, 'T');
  std::fill_n(gar_fluidnodeuserentityvalschar.data(), 2 * 24, 'F');
  // SPRZER must return every numeric entity value to 0 and every character value to blanks.
  SPRZER();
  for (double v : gar_thermalnodeuserentityvalsreal) EXPECT_EQ(v, 0.0);
  for (double v : gar_fluidnodeuserentityvalsreal) EXPECT_EQ(v, 0.0);
  for (std::int32_t v : gar_thermalnodeuserentityvalsint) EXPECT_EQ(v, 0);
  for (std::int32_t v : gar_fluidnodeuserentityvalsint) EXPECT_EQ(v, 0);
  EXPECT_EQ(gar_thermalnodeuserentityvalschar.vec().pool().view(), std::string(4 * 24, ' '));
  EXPECT_EQ(gar_fluidnodeuserentityvalschar.vec().pool().view(), std::string(2 * 24, ' '));
  // The real thermal array holds 4 nodes × 3 values = 12, so the reset cleared the values and kept
  // the extent.
  EXPECT_EQ(gar_thermalnodeuserentityvalsreal.size(), 12);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
