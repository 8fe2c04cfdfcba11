// Conductor rows and values of random models against a reference formed from
// the model description alone: which node lists a conductor (the lower thermal
// index unless its status is "C", the fluid node of a thermal-fluid pair, the
// first node of a mass-flow link), which conductors join two selected nodes,
// and how parallel conductors are numbered.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "tests/output/tmd_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

using Row = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;       // refs, parallel, submodel
using Valued = std::tuple<std::int32_t, std::int32_t, std::int32_t, double, double>;  // refs, submodel, value, act

// The reference, in the order of the file's datasets; multisets because the test compares contents
// and not the order in which rows are written, and duplicate rows can occur.
struct Expected {
  std::multiset<Row> rows[4];       // GL GR GF M_GP
  std::multiset<Valued> values[5];  // GL GR GF M GP
};

// Values come from one counter shared by all submodels, so every conductor and link value in a
// model is distinct and a value pins down which conductor a row came from.
TestModel random_model(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TestModel model;
  const int ns = pick(1, 3);
  double next_value = 1.0;
  for (int m = 1; m <= ns; ++m) {
    TestSubmodel s;
    s.name = "S" + std::to_string(m);
    s.level = m == 1 ? 0 : 1;
    const int nt = pick(2, 6), nf = pick(0, 3);
    // About one node in four gets status "C", so the rule that skips conductors from such nodes is
    // exercised in most trials.
    for (int k = 1; k <= nt; ++k) s.nodes.push_back(test_node(k, pick(0, 3) == 0 ? 'C' : 'D'));
    for (int q = 1; q <= nf; ++q) s.fluid_nodes.push_back(100 + q);
    // Conductors ordered by the position of their first node; thermal-fluid
    // pairs have the thermal node first.
    std::vector<TestConductor>* lists[3] = {&s.linear, &s.radiative, &s.fluidic};
    for (int a = 1; a <= nt; ++a)
      for (auto* list : lists)
        for (int c = pick(0, 3); c > 0; --c) {
          // Draws the second node over thermal and fluid nodes alike: a draw of 1..nt is a thermal
          // node, and one above nt is fluid node 100 + (b - nt), so with nt = 4 a draw of 6 gives
          // node 102.
          const int b = pick(0, nt + nf - 1) + 1;
          // Self-pairs and thermal pairs that would run from higher to lower number are dropped,
          // each using up one try, so thermal-thermal conductors always go from the lower number
          // to the higher.
          if (b == a || (b <= nt && b < a)) continue;
          TestConductor cond = test_conductor(a, b <= nt ? b : 100 + (b - nt), next_value);
          next_value += 1.0;
          cond.activity = pick(0, 2) == 0 ? 'I' : 'A';
          list->push_back(cond);
        }
    for (int a = 1; a <= nf; ++a)
      for (int c = pick(0, 2); c > 0 && nf > 1; --c) {
        int b = pick(1, nf);
        if (b == a) continue;
        TestMassFlowLink l;
        l.first = 100 + a;
        l.second = 100 + b;
        l.flow_rate = next_value;
        next_value += 1.0;
        l.status = pick(0, 2) == 0 ? 'I' : 'A';
        s.mass_flow_links.push_back(l);
      }
    model.submodels.push_back(s);
  }
  return model;
}

Expected reference(const TestModel& model, const std::vector<std::int32_t>& selected, std::int32_t nt_total,
                   bool nodes_wanted) {
  Expected e;
  std::map<std::int32_t, std::int32_t> ref;
  std::int32_t nsel_thermal = 0;
  // Selected thermal nodes are counted only when nodes are written; otherwise the count stays zero
  // and fluid references become minus the list position.
  for (std::int32_t d : selected) nsel_thermal += d <= nt_total && nodes_wanted ? 1 : 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const auto pos = static_cast<std::int32_t>(i + 1);
    // The selected list ascends with thermal indices first; e.g. selected {1, 3, 4, 6, 7} with
    // five thermal nodes gives 1, 2, 3 and then 3 - 4 = -1 and 3 - 5 = -2, or -4 and -5 without
    // nodes.
    ref[selected[i]] = selected[i] <= nt_total ? pos : nsel_thermal - pos;
  }
  auto is_selected = [&](std::int32_t d) { return ref.count(d) > 0; };
  for (std::size_t mi = 0; mi < model.submodels.size(); ++mi) {
    const auto m = static_cast<std::int32_t>(mi + 1);
    const TestSubmodel& s = model.submodels[mi];
    // Gives 'F' for a number that is not a thermal node; the only caller passes a conductor's
    // first node, which is always thermal.
    auto status = [&](std::int32_t number) {
      for (const TestNode& n : s.nodes)
        if (n.number == number) return n.status;
      return 'F';
    };
    const std::vector<TestConductor>* lists[3] = {&s.linear, &s.radiative, &s.fluidic};
    for (int kind = 0; kind < 3; ++kind) {
      std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> parallel;
      for (const TestConductor& c : *lists[kind]) {
        const std::int32_t a = internal_index(model, m, c.first), b = internal_index(model, m, c.second);
        // A conductor counts only when both of its ends are selected.
        if (!is_selected(a) || !is_selected(b)) continue;
        std::int32_t lister = 0, other = 0;
        if (b > nt_total) {
          lister = b, other = a;  // the fluid node lists a thermal-fluid conductor
        } else {
          lister = std::min(a, b), other = std::max(a, b);
          if (status(c.first) == 'C') continue;  // the first node has the lower index here
        }
        // Parallel numbers count per kind, submodel and (lister, other) pair from 1, so a second
        // conductor between the same nodes is numbered 2.
        const std::int32_t p = ++parallel[{lister, other}];
        e.rows[kind].insert({ref[lister], ref[other], p, m});
        // A fluidic conductor's entry at the pair's first node carries the
        // negated number: listed from there, its value is negated.
        const double value = kind == 2 && lister == a ? -c.value : c.value;
        e.values[kind].insert({ref[lister], ref[other], m, value, c.activity == 'A' ? 1.0 : -2.0});
      }
    }
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> parallel;
    for (const TestMassFlowLink& l : s.mass_flow_links) {
      const std::int32_t a = internal_index(model, m, l.first), b = internal_index(model, m, l.second);
      if (!is_selected(a) || !is_selected(b)) continue;
      // A link's pair is taken in order, so links 101 to 102 and 102 to 101 are numbered apart;
      // the M dataset gets the flow rate and GP a zero, both with the link's activity code.
      const std::int32_t p = ++parallel[{a, b}];
      e.rows[3].insert({ref[a], ref[b], p, m});
      e.values[3].insert({ref[a], ref[b], m, l.flow_rate, l.status == 'A' ? 1.0 : -2.0});
      e.values[4].insert({ref[a], ref[b], m, 0.0, l.status == 'A' ? 1.0 : -2.0});
    }
  }
  return e;
}

using TmdRandomRows = TmdFixture;

TEST_F(TmdRandomRows, RowsAndValuesMatchTheModelDescription) {
  // A fixed seed makes every trial repeatable, so a failing trial number can be rerun as is.
  std::mt19937 rng(20261212);
  static const char* kRowNames[4] = {"conductorsGL", "conductorsGR", "conductorsGF", "conductorsM_GP"};
  static const char* kDataNames[5] = {"conductorDataGL", "conductorDataGR", "conductorDataGF", "conductorDataM",
                                      "conductorDataGP"};
  for (int trial = 0; trial < 40; ++trial) {
    const TestModel model = random_model(rng);
    ASSERT_TRUE(build_test_model(model).ok()) << trial;
    SLDINC();
    const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
    // Every third trial writes without nodes, which switches the reference numbering.
    const bool nodes_wanted = trial % 3 != 0;
    tmvvariablesupdate(1, std::vector<std::int32_t>(6, 1), "d", 1, "TEST", "date", "job", "time",
                       FLAGS.NumMassFlowLinks, FLAGS.NumFluidicConds, FLAGS.NumLinearConds, FLAGS.NumRadiativeConds,
                       FLAGS.NumVFacConds, FLAGS.NumSubmodels, nf, nt, std::vector<std::int32_t>(41, 0), TextVec(), 0,
                       0, 0.0, 0, 0, 0, 1, 0, nodes_wanted ? 1 : 0, "");
    // A random part of the model is selected.
    TmvThermalModelVariables& r = tmv_record();
    std::vector<std::int32_t> selected;
    // Each node is kept with chance four in five; the list ascends, thermal indices first, as the
    // reference expects.
    for (std::int32_t d = 1; d <= nt + nf; ++d)
      if (std::uniform_int_distribution<int>(0, 4)(rng) != 0) selected.push_back(d);
    // Clears the rest of the list the update built, so no stale entry follows the new count.
    std::fill(r.selectednodes.begin(), r.selectednodes.end(), 0);
    std::copy(selected.begin(), selected.end(), r.selectednodes.begin());
    r.numselectednodes = static_cast<std::int32_t>(selected.size());
    const std::string name = "R" + std::to_string(trial) + ".TMD";
    std::int32_t status = 0;
    tmdcreatefile(name, 1, status);
    ASSERT_EQ(status, 0);
    tmdcreatedatasets(status);
    ASSERT_EQ(status, 0);
    tmdwritedata(status);
    ASSERT_EQ(status, 0);
    tmdclosefile(1, status);
    ASSERT_EQ(status, 0);
    // Without nodes, thermal nodes are referenced by their list position and
    // fluid nodes by minus theirs.
    const Expected e = reference(model, selected, nt, nodes_wanted);
    TmdReader f(name);
    ASSERT_TRUE(f.ok());
    std::multiset<Row> rows[4];
    std::vector<std::vector<std::int32_t>> raw(4);
    for (int k = 0; k < 4; ++k) {
      const std::string path = std::string("/AnalysisSet1/") + kRowNames[k];
      if (!f.exists(path)) continue;
      raw[static_cast<std::size_t>(k)] = f.ints(path);
      const auto& v = raw[static_cast<std::size_t>(k)];
      // Each row dataset is flat, four integers per row; an absent dataset leaves the set empty,
      // and the size check below then fails if rows were expected.
      for (std::size_t i = 0; i + 3 < v.size(); i += 4) rows[k].insert({v[i], v[i + 1], v[i + 2], v[i + 3]});
      EXPECT_EQ(rows[k], e.rows[k]) << "trial " << trial << " " << kRowNames[k];
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[k].size(), e.rows[k].size()) << "trial " << trial << " " << k;
    for (int k = 0; k < 5; ++k) {
      const std::string path = std::string("/AnalysisSet1/DataGroup1/") + kDataNames[k];
      std::multiset<Valued> values;
      if (f.exists(path)) {
        const auto v = f.reals(path);
        // Both conductorDataM and conductorDataGP pair up with conductorsM_GP rows; two reals per
        // data row (value, activity) line up by position with four integers per row.
        const auto& rv = raw[static_cast<std::size_t>(std::min(k, 3))];
        ASSERT_EQ(v.size() / 2, rv.size() / 4) << path;
        // The parallel number is left out of the key, the distinct values telling the rows apart.
        for (std::size_t i = 0; i < v.size() / 2; ++i)
          values.insert({rv[4 * i], rv[4 * i + 1], rv[4 * i + 3], v[2 * i], v[2 * i + 1]});
      }
      EXPECT_EQ(values, e.values[k]) << "trial " << trial << " " << kDataNames[k];
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
