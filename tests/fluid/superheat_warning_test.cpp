// The superheat warning of the fluid solutions: the library's vapour
// specific heat for water is the saturated vapour's at the vapour's
// temperature, which departs from the real vapour's as it is superheated. A
// closed steam node at 2 bar heated by a 400 degree wall passes the
// superheat at which that value departs by 5 % from IAPWS-IF97's: every
// fluid solution warns once, at the first step past it, naming the node, its
// superheat and the word "superheat", and counts the later steps; a steam
// node that stays below the limit is not warned of. The limit at 2 bar and
// the saturation temperature there come from
// fluidprops/data/vapour_superheat_limits.py (IAPWS-IF97 through
// python3-iapws), never from the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fgenfi.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// IAPWS-IF97 at 2 bar: the saturation temperature, and the superheat at
// which the library's vapour specific heat departs by 5 % from IAPWS-IF97's
// at that pressure (vapour_superheat_limits.py).
constexpr double kSaturation2Bar = 120.2115;
constexpr double kLimit2Bar = 16.26;
// The run measures the superheat from the library's own saturation
// temperature, which lies within 0.131 K of IAPWS-IF97's away from the
// table's given values (docs/fluid-property-tables.md, PTS02; 2 bar lies
// between them).
constexpr double kSaturationAgreement = 0.131;

const NamedSolution kAll[] = {{"FLTNTS", FLTNTS}, {"FLTMTS", FLTMTS}, {"FLTNTF", FLTNTF}, {"FGENFI", FGENFI}};

// The superheat and the time the warning names, from the squeezed words of
// the output ("...Superheat1.6400E+01KatpressureX...attime1.4000E+01:...").
struct Named {
  double superheat = std::nan("");
  double time = std::nan("");
};
Named named_in(const std::string& printed) {
  const std::string s = squeezed_words(printed);
  Named n;
  const std::size_t at = s.find("holdsSuperheat");
  if (at == std::string::npos) return n;
  n.superheat = std::strtod(s.c_str() + at + 14, nullptr);
  const std::size_t time = s.find("attime", at);
  if (time != std::string::npos) n.time = std::strtod(s.c_str() + time + 6, nullptr);
  return n;
}

std::size_t occurrences(const std::string& text, const std::string& words) {
  std::size_t n = 0;
  for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

class SuperheatWarning : public FluidFixture {};

// A ring of four nodes without a pump holding steam at 2 bar and 125 degrees
// (4.8 K of superheat), node 2 joined by 1.0E-4 W/K to a wall held at 400
// degrees: it warms by about 0.8 K/s, passing the limit (136.5 degrees)
// after some 14 s; the little steam its warming pushes out leaves node 3
// near 125 degrees.
TEST_F(SuperheatWarning, AHeatedSteamNodeIsWarnedOfOnceAtTheFirstStepPastTheLimitAndCountedAfter) {
  for (const NamedSolution& s : kAll) {
    SCOPED_TRACE(s.name);
    reset_model();
    mdb::ModelDescription d = ring_model(4, 0.0);
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.T = 125.0;
    mdb::ThermalNode wall;
    wall.number = 102;
    wall.label = "HOT WALL";
    wall.status = 'B';
    wall.T = 400.0;
    d.main.nodes.push_back(wall);
    d.main.linear.push_back(cond(102, 2, 1.0e-4));
    load_fluid(d);
    single_phase_controls(40.0, 0.5);
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = 1.0e12;
    // Every accepted step: its time and the two nodes' temperatures.
    std::vector<std::pair<double, double>> heated;
    double unheated_max = -1.0e9;
    ModelBlocks b;
    b.V20001 = [&] {
      heated.emplace_back(GLOR.TIMEN, gar_fluidnodetemps(2));
      unheated_max = std::fmax(unheated_max, gar_fluidnodetemps(3));
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
    const std::string out = printed();
    ASSERT_FALSE(heated.empty());
    ASSERT_GT(heated.back().second - kSaturation2Bar, kLimit2Bar + 10.0);  // well past the limit at the end
    ASSERT_LT(unheated_max - kSaturation2Bar, kLimit2Bar - 10.0);          // node 3 well below it

    // One frame, naming node 2, its superheat and the word.
    EXPECT_EQ(occurrences(out, "(FSTCHK,   5)"), 1u) << tail_of(out);
    EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Vapour superheated past where its specific heat holds"))
        << tail_of(out);
    EXPECT_TRUE(printed_contains(out, "Node 2 in main model")) << tail_of(out);
    EXPECT_FALSE(printed_contains(out, "Node 3 in main model")) << tail_of(out);
    const Named named = named_in(out);
    ASSERT_TRUE(std::isfinite(named.superheat) && std::isfinite(named.time)) << tail_of(out);

    // At the first step past the limit: the step it names is past it and the
    // step before is not (within the saturation temperatures' agreement).
    std::size_t first = heated.size();
    for (std::size_t i = 0; i < heated.size(); ++i)
      if (std::fabs(heated[i].first - named.time) <= 1.0e-9 * named.time) first = i;
    ASSERT_LT(first, heated.size()) << named.time;
    ASSERT_GT(first, 0u);
    EXPECT_GT(heated[first].second - kSaturation2Bar, kLimit2Bar - kSaturationAgreement);
    EXPECT_LE(heated[first - 1].second - kSaturation2Bar, kLimit2Bar + kSaturationAgreement);
    EXPECT_NEAR(named.superheat, heated[first].second - kSaturation2Bar, kSaturationAgreement + 1.0e-4);

    // Every later step, still past it, is counted in the solution's count line.
    const std::size_t later = heated.size() - 1 - first;
    ASSERT_GT(later, 10u);
    EXPECT_TRUE(printed_contains(out, std::to_string(later) +
                                          " further messages of this kind (FSTCHK, 5) not printed; last at node 2 "
                                          "in main model, time 40"))
        << tail_of(out);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
