// The conductor lists the writer accepts are the ones the loader's store
// builder turns into complete stores. A step-by-step model of the thermal-only
// builder (chains of incoming pairs, a cursor over the outgoing run, the
// view-factor scan, closers) is run on writer descriptions and compared with a
// brute-force reference: every conductor at both of its ends, per section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "tests/tools/mdb_writer/mdb_test_support.hpp"
#include "tools/mdb_writer/description_json.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)
namespace {

using Entry = std::pair<std::int32_t, std::int32_t>;                 // (neighbour, signed conductor)
using Sections = std::map<std::pair<int, int>, std::vector<Entry>>;  // (global node, section) -> entries

struct Built {
  Sections sections;
  std::int64_t chained_words = 0;
  std::int64_t compact_words = 0;
  int view_factor_misses = 0;
};

int position(const std::vector<std::int32_t>& nums, std::int32_t v) {
  const auto it = std::lower_bound(nums.begin(), nums.end(), v);
  return (it != nums.end() && *it == v) ? static_cast<int>(it - nums.begin()) + 1 : 0;
}

// One submodel: the thermal-only builder in local numbering.
void build_submodel(const Submodel& sm, int dir3, int dir4, int dir5, int dir6, Built& out) {
  std::vector<std::int32_t> nums;
  for (const ThermalNode& n : sm.nodes) nums.push_back(n.number);
  const int n = static_cast<int>(nums.size());
  const std::vector<Conductor>* kinds[3] = {&sm.linear, &sm.radiative, &sm.fluidic};
  const int sign[3] = {+1, +1, -1};
  const int base[3] = {dir4, dir6, dir5};
  std::vector<int> head[3], next[3];
  for (int k = 0; k < 3; ++k) {
    head[k].assign(static_cast<std::size_t>(n) + 1, 0);
    next[k].assign(kinds[k]->size() + 1, 0);
    for (int j = static_cast<int>(kinds[k]->size()); j >= 1; --j) {
      const int p = position(nums, std::abs((*kinds[k])[static_cast<std::size_t>(j) - 1].n2));
      next[k][static_cast<std::size_t>(j)] = head[k][static_cast<std::size_t>(p)];
      head[k][static_cast<std::size_t>(p)] = j;
    }
  }
  int cursor[3] = {1, 1, 1};
  int vcursor = 1;
  const int ngr = static_cast<int>(sm.radiative.size());
  const bool any = !sm.linear.empty() || !sm.radiative.empty() || !sm.fluidic.empty() || !sm.view_factor.empty();
  for (int i = 1; i <= n; ++i) {
    const std::int32_t v = nums[static_cast<std::size_t>(i) - 1];
    for (int s = 0; s < 3; ++s) {
      std::vector<Entry>& sec = out.sections[{dir3 + i, s + 1}];
      auto add = [&](int q, int k) { sec.emplace_back(dir3 + q, k < 0 ? -(std::abs(k) + base[s]) : k + base[s]); };
      const std::vector<Conductor>& pairs = *kinds[s];
      if (any && !pairs.empty()) {
        // Incoming pairs of earlier nodes along the chain.
        int k = head[s][static_cast<std::size_t>(i)];
        for (; k != 0; k = next[s][static_cast<std::size_t>(k)]) {
          const Conductor& c = pairs[static_cast<std::size_t>(k) - 1];
          const int q = position(nums, c.n1);
          if (q >= i) break;
          if (q > 0) add(q, c.n1 < 0 ? -k : k);
        }
        // The outgoing run at the cursor.
        while (cursor[s] <= static_cast<int>(pairs.size()) && pairs[static_cast<std::size_t>(cursor[s]) - 1].n1 == v) {
          const Conductor& c = pairs[static_cast<std::size_t>(cursor[s]) - 1];
          const std::int32_t o = c.n2 * sign[s];
          const int q = position(nums, std::abs(o));
          if (q > 0) add(q, o < 0 ? -cursor[s] : cursor[s]);
          ++cursor[s];
        }
        // Fluidic pairs may also come from later nodes.
        if (sign[s] < 0) {
          for (; k != 0; k = next[s][static_cast<std::size_t>(k)]) {
            const Conductor& c = pairs[static_cast<std::size_t>(k) - 1];
            const int q = position(nums, c.n1);
            if (q < i) break;
            if (q > i) add(q, c.n1 < 0 ? -k : k);
          }
        }
      }
      if (s == 1 && !sm.view_factor.empty()) {
        int errors = 0;
        for (int kv = 1; kv <= static_cast<int>(sm.view_factor.size()) && errors <= 10; ++kv) {
          const Conductor& c = sm.view_factor[static_cast<std::size_t>(kv) - 1];
          std::int32_t other = 0;
          if (kv < vcursor) {
            if (c.n2 == v) other = c.n1;
          } else if (kv == vcursor) {
            if (c.n1 == v) {
              other = c.n2;
              vcursor = kv + 1;
            } else if (c.n2 == v) {
              other = c.n1;
            }
          } else {
            break;
          }
          if (other == 0) continue;
          const int q = position(nums, std::abs(other));
          if (q == 0) {
            errors += 5;
            continue;
          }
          add(q, other < 0 ? -(kv + ngr) : kv + ngr);
        }
        out.view_factor_misses += errors;
      }
      out.chained_words += 2 + 2 * static_cast<std::int64_t>(sec.size());
      out.compact_words += 2 * static_cast<std::int64_t>(sec.size());
    }
  }
}

Built build_all(const ModelDescription& d) {
  Built b;
  int dir3 = 0, dir4 = 0, dir5 = 0, dir6 = 0;
  std::function<void(const Submodel&)> visit = [&](const Submodel& sm) {
    build_submodel(sm, dir3, dir4, dir5, dir6, b);
    dir3 += static_cast<int>(sm.nodes.size());
    dir4 += static_cast<int>(sm.linear.size());
    dir5 += static_cast<int>(sm.fluidic.size());
    dir6 += static_cast<int>(sm.radiative.size() + sm.view_factor.size());
    for (const Submodel& c : sm.children) visit(c);
  };
  visit(d.main);
  return b;
}

// Brute force: every conductor at both ends, sorted per section.
Sections reference(const ModelDescription& d) {
  Sections ref;
  int dir3 = 0, dir4 = 0, dir5 = 0, dir6 = 0;
  std::function<void(const Submodel&)> visit = [&](const Submodel& sm) {
    std::vector<std::int32_t> nums;
    for (const ThermalNode& n : sm.nodes) nums.push_back(n.number);
    for (int i = 1; i <= static_cast<int>(nums.size()); ++i) {
      for (int s = 1; s <= 3; ++s) ref[{dir3 + i, s}];
    }
    auto both = [&](const Conductor& c, int section, std::int32_t k_a, std::int32_t k_b) {
      const int a = dir3 + position(nums, c.n1), b = dir3 + position(nums, std::abs(c.n2));
      ref[{a, section}].emplace_back(b, k_a);
      ref[{b, section}].emplace_back(a, k_b);
    };
    for (std::size_t k = 0; k < sm.linear.size(); ++k) {
      const auto g = static_cast<std::int32_t>(dir4 + static_cast<int>(k) + 1);
      both(sm.linear[k], 1, g, g);
    }
    for (std::size_t k = 0; k < sm.radiative.size(); ++k) {
      const auto g = static_cast<std::int32_t>(dir6 + static_cast<int>(k) + 1);
      both(sm.radiative[k], 2, g, g);
    }
    for (std::size_t k = 0; k < sm.view_factor.size(); ++k) {
      const auto g = static_cast<std::int32_t>(dir6 + static_cast<int>(sm.radiative.size() + k) + 1);
      both(sm.view_factor[k], 2, g, g);
    }
    for (std::size_t k = 0; k < sm.fluidic.size(); ++k) {
      const auto g = static_cast<std::int32_t>(dir5 + static_cast<int>(k) + 1);
      // The second node holds +k; the first -k, or +k when the second is stored negative.
      both(sm.fluidic[k], 3, sm.fluidic[k].n2 < 0 ? g : -g, g);
    }
    dir3 += static_cast<int>(nums.size());
    dir4 += static_cast<int>(sm.linear.size());
    dir5 += static_cast<int>(sm.fluidic.size());
    dir6 += static_cast<int>(sm.radiative.size() + sm.view_factor.size());
    for (const Submodel& c : sm.children) visit(c);
  };
  visit(d.main);
  for (auto& [key, v] : ref) std::sort(v.begin(), v.end());
  return ref;
}

void expect_complete(const ModelDescription& d, const std::string& what) {
  Built b = build_all(d);
  for (auto& [key, v] : b.sections) std::sort(v.begin(), v.end());
  EXPECT_EQ(b.view_factor_misses, 0) << what;
  EXPECT_EQ(b.sections, reference(d)) << what;
  const StoreSizes ss = compute_store_sizes(d);
  EXPECT_EQ(ss.chained_words, b.chained_words) << what;
  EXPECT_EQ(ss.compact_words, b.compact_words) << what;
}

// A random valid submodel: ascending node numbers, pairs in the order the
// builder needs (ascending first node; first before second for linear and
// radiative), fluidic pairs of either direction, sometimes the full set of
// view-factor pairs.
Submodel random_submodel(std::mt19937& rng, const std::string& name) {
  Submodel sm;
  sm.name = name;
  const int n = std::uniform_int_distribution<int>(0, 9)(rng);
  std::int32_t num = 0;
  for (int i = 0; i < n; ++i) {
    num += std::uniform_int_distribution<std::int32_t>(1, 50)(rng);
    sm.nodes.push_back({num, "N"});
  }
  if (n < 2) return sm;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto pairs = [&](bool ordered, bool fluidic) {
    std::vector<std::pair<int, int>> p;  // positions
    const int count = pick(0, 3 * n);
    for (int k = 0; k < count; ++k) {
      int a = pick(1, n), b = pick(1, n);
      if (a == b) continue;
      if (ordered && a > b) std::swap(a, b);
      p.emplace_back(a, b);
    }
    std::stable_sort(p.begin(), p.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Conductor> out;
    for (const auto& [a, b] : p) {
      std::int32_t second = sm.nodes[static_cast<std::size_t>(b) - 1].number;
      if (fluidic && pick(0, 3) == 0) second = -second;
      out.push_back({sm.nodes[static_cast<std::size_t>(a) - 1].number, second, 1.0, 'A'});
    }
    return out;
  };
  sm.linear = pairs(true, false);
  sm.radiative = pairs(true, false);
  sm.fluidic = pairs(false, true);
  if (pick(0, 2) == 0) {
    for (int a = 1; a <= n; ++a) {
      for (int b = a + 1; b <= n; ++b) {
        sm.view_factor.push_back({sm.nodes[static_cast<std::size_t>(a) - 1].number,
                                  sm.nodes[static_cast<std::size_t>(b) - 1].number, 0.1, 'A'});
      }
    }
  }
  return sm;
}

TEST(StoreReference, RandomValidModelsGiveCompleteStores) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    ModelDescription d;
    d.model_name = "RANDOM";
    d.main = random_submodel(rng, "RANDOM");
    const int children = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int c = 0; c < children; ++c) {
      d.main.children.push_back(random_submodel(rng, "C" + std::to_string(c)));
      if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
        d.main.children.back().children.push_back(random_submodel(rng, "G"));
      }
    }
    const std::vector<std::string> errors = validate(d);
    ASSERT_TRUE(errors.empty()) << "trial " << trial << ": " << errors.front();
    expect_complete(d, "trial " + std::to_string(trial));
  }
}

// What the order rules prevent: a pair written against the node order, or a
// list out of order, loses entries in the builder; the writer refuses both.
TEST(StoreReference, OrderViolationsLoseEntriesAndAreRefused) {
  ModelDescription reversed = chain_model(4);
  reversed.main.linear[1] = {30, 20, 1.0, 'A'};
  ModelDescription unsorted = chain_model(4);
  std::swap(unsorted.main.linear[0], unsorted.main.linear[2]);
  for (const ModelDescription* d : {&reversed, &unsorted}) {
    Built b = build_all(*d);
    for (auto& [key, v] : b.sections) std::sort(v.begin(), v.end());
    EXPECT_NE(b.sections, reference(*d));
    EXPECT_FALSE(validate(*d).empty());
  }
}

// The example model: its conductor lists give the chained store of 7008 words
// (7010 with the empty node-copy list, within LenPCSThermalOld 7030) and the
// compact store of 6228 words, with no conductor lost.
TEST(StoreReference, ExampleModelStoreSizes) {
  const ModelDescription d = load_description(std::string(TNA_SOURCE_DIR) + "/model/vorn_sat/vorn_sat.json");
  expect_complete(d, "VORN_SAT");
  const StoreSizes ss = compute_store_sizes(d);
  EXPECT_EQ(ss.chained_words, 7008);
  EXPECT_EQ(ss.compact_words, 6228);
  EXPECT_EQ(ss.node_copy_items, 2);
  EXPECT_LE(ss.chained_words + ss.node_copy_items, 7030);
  EXPECT_LE(ss.min_dynamic_core, 1003377);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
