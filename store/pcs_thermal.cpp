// Thermal conductor store: per-submodel builders, relocation into global
// numbering, the compact store and the chained-store iterators.
#include "store/pcs_thermal.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_shared.hpp"

namespace tna {
namespace {

using namespace pcs_shared;  // NOLINT(google-build-using-namespace)

// One submodel as the builders see it: its thermal and fluid node numbers and
// its pair lists (user node numbers, pair k at words 2k-1, 2k).
struct BuildInput {
  std::int32_t m = 0;
  std::int32_t n = 0;   // thermal nodes
  std::int32_t nf = 0;  // fluid nodes
  Vec<std::int32_t> nums;
  Vec<std::int32_t> fluid_nums;
  // The radiative list also holds the view-factor pairs, behind its count[kRadiative] plain pairs.
  Vec<std::int32_t> pairs[3];
  std::int32_t count[3] = {0, 0, 0};  // nGL, nGR (without view factors), nGF
  std::int32_t nvf = 0;               // view-factor pairs behind the radiative ones
  // Per kind, the count of pairs joining a thermal and a fluid node as given by the caller.
  // check_input compares it with the count found in the pair list.
  std::int32_t to_fluid[3] = {0, 0, 0};
  // Set when any to_fluid count is positive. It selects SPCSF over SPCS and lets pairs reach fluid
  // nodes.
  bool fluid_capable = false;

  // Pair k sits at words 2k-1 and 2k, so pair 3 is words 5 and 6. The 64-bit cast keeps 2k from
  // overflowing for large k.
  std::int32_t first(int kind, std::int32_t k) const { return pairs[kind](2 * static_cast<std::int64_t>(k) - 1); }
  std::int32_t second(int kind, std::int32_t k) const { return pairs[kind](2 * static_cast<std::int64_t>(k)); }
  // View-factor pair k (1..nvf) stands behind the radiative pairs.
  std::int32_t vf_first(std::int32_t k) const { return first(kRadiative, count[kRadiative] + k); }
  std::int32_t vf_second(std::int32_t k) const { return second(kRadiative, count[kRadiative] + k); }

  // Position of a node number among the thermal nodes, 0 when absent.
  std::int32_t thermal_pos(std::int32_t number) const {
    std::int32_t st = 0, found = 0, place = 0;
    // Guards the search against an empty node list. The search relies on nums being strictly
    // ascending, which check_input verifies.
    if (n < 1) return 0;
    SOFNDI(nums, n, number, st, found, place);
    return found ? place : 0;
  }
  // Local neighbour of a node number: thermal 1..n, fluid n + q; 0 when absent.
  std::int32_t local_pos(std::int32_t number) const {
    // A thermal match wins, and fluid numbers are searched only when it fails. For example, with n
    // = 4, a fluid number at place 2 gives 6.
    const std::int32_t q = thermal_pos(number);
    if (q > 0 || nf < 1) return q;
    std::int32_t st = 0, found = 0, place = 0;
    SOFNDI(fluid_nums, nf, number, st, found, place);
    return found ? n + place : 0;
  }
};

// ---- checks before building ----

// Entries that pair k of a kind gives to the submodel's thermal nodes, or a
// reason why the pair cannot be stored. Positions are local (fluid: n + q).
struct PairCheck {
  // Empty when the pair can be stored.
  std::string error;
  // Thermal-node entries the pair adds to the block. Fluid nodes own no block here, so a fluid end
  // adds none.
  std::int32_t entries = 0;
  std::int32_t first_pos = 0;
  std::int32_t second_pos = 0;
};

// Validates pair k of one kind, or view-factor pair k, and locates both ends. View-factor pairs
// and pairs of a submodel without fluid links may only name thermal nodes.
PairCheck check_pair(const BuildInput& in, int kind, std::int32_t k, bool view_factor) {
  PairCheck r;
  const std::int32_t a = view_factor ? in.vf_first(k) : in.first(kind, k);
  const std::int32_t b = view_factor ? in.vf_second(k) : in.second(kind, k);
  const bool thermal_only = view_factor || !in.fluid_capable;
  // The texts are made only for a pair that is refused.
  auto what = [&] {
    return view_factor ? "View-factor pair " + str(k) : std::string(kKindName[kind]) + " conductor " + str(k);
  };
  auto find = [&](std::int32_t number) { return thermal_only ? in.thermal_pos(number) : in.local_pos(number); };
  const char* where = thermal_only ? " is not a thermal node of the submodel" : " is not a node of the submodel";
  // The first number is never negative, so the builders never have to negate it.
  if (a <= 0) {
    r.error = what() + ": first node number " + str(a) + " is not a positive node number";
    return r;
  }
  // A negative second number stands for its magnitude; the one number without
  // a magnitude is refused before anything negates it.
  if (b == std::numeric_limits<std::int32_t>::min()) {
    r.error = what() + ": second node number " + str(b) + " is not a node number";
    return r;
  }
  // Only plain fluidic pairs may carry a negative second number. Its sign gives the direction.
  if (b == 0 || (b < 0 && (kind != kFluidic || view_factor))) {
    r.error = what() + ": second node number " + str(b) + " is not a positive node number";
    return r;
  }
  const std::int32_t pa = find(a);
  if (pa == 0) {
    r.error = what() + ": first node " + str(a) + where;
    return r;
  }
  // A negative second number is looked up by its magnitude.
  const std::int32_t pb = find(b < 0 ? -b : b);
  if (pb == 0) {
    r.error = what() + ": second node " + str(b < 0 ? -b : b) + where;
    return r;
  }
  // Fluidic pairs may join a node to itself and may come in either order. Other kinds may not. The
  // thermal-only builder also needs the first node strictly before the second.
  if (kind != kFluidic || view_factor) {
    if (pa == pb) {
      r.error = what() + " joins node " + str(a) + " to itself";
      return r;
    }
    if (thermal_only && pa > pb) {
      r.error = what() + ": first node " + str(a) + " does not come before second node " + str(b) +
                " in the submodel's node order";
      return r;
    }
  }
  // A pair between two fluid nodes would give no thermal entry.
  if (pa > in.n && pb > in.n) {
    r.error = what() + " joins two fluid nodes";
    return r;
  }
  r.first_pos = pa;
  r.second_pos = pb;
  // A fluidic self-pair gives one entry. For example, a pair from thermal position 2 to a fluid
  // node gives 1, and a pair between two thermal nodes gives 2.
  r.entries = (pa == pb) ? 1 : (pa <= in.n ? 1 : 0) + (pb <= in.n ? 1 : 0);
  return r;
}

// Checks everything the builders rely on and counts the block's words.
std::string check_input(const BuildInput& in, std::int64_t& block_words) {
  // Both node lists must be strictly ascending before any lookup runs over them.
  for (std::int32_t i = 2; i <= in.n; ++i)
    if (in.nums(i) <= in.nums(i - 1))
      return "Thermal node numbers are not ascending and unique at node " + str(in.nums(i));
  for (std::int32_t i = 2; i <= in.nf; ++i)
    if (in.fluid_nums(i) <= in.fluid_nums(i - 1))
      return "Fluid node numbers are not ascending and unique at node " + str(in.fluid_nums(i));
  // A number in both lists would be found only as thermal by local_pos, so it is refused.
  if (in.fluid_capable) {
    for (std::int32_t i = 1; i <= in.n; ++i) {
      std::int32_t st = 0, found = 0, place = 0;
      // With no fluid nodes, found stays 0.
      if (in.nf > 0) SOFNDI(in.fluid_nums, in.nf, in.nums(i), st, found, place);
      if (found) return "Node number " + str(in.nums(i)) + " is both a thermal and a fluid node";
    }
  }
  std::int64_t entries = 0;
  for (int kind = 0; kind < 3; ++kind) {
    std::int32_t last_first = 0;
    std::int32_t thermal_to_fluid = 0;
    for (std::int32_t k = 1; k <= in.count[kind]; ++k) {
      const PairCheck c = check_pair(in, kind, k, false);
      if (!c.error.empty()) return c.error;
      // The thermal-only builder consumes each kind's pairs with one forward cursor as nodes are
      // visited in order. Pairs must therefore come grouped by ascending first node.
      if (!in.fluid_capable && c.first_pos < last_first)
        return std::string(kKindName[kind]) + " conductor " + str(k) +
               ": pairs are not in ascending order of their first node";
      last_first = c.first_pos;
      entries += c.entries;
      // Counts the pairs whose ends lie on opposite sides of n, that is, thermal to fluid.
      if ((c.first_pos > in.n) != (c.second_pos > in.n)) ++thermal_to_fluid;
    }
    if (in.fluid_capable && thermal_to_fluid != in.to_fluid[kind])
      return std::string(kKindName[kind]) + " conductors joining a thermal and a fluid node: " + str(thermal_to_fluid) +
             " in the pair list, " + str(in.to_fluid[kind]) + " in the identification record";
  }
  std::int32_t last_first = 0;
  for (std::int32_t k = 1; k <= in.nvf; ++k) {
    const PairCheck c = check_pair(in, kRadiative, k, true);
    if (!c.error.empty()) return c.error;
    // SPCSV also relies on view-factor pairs ascending by first node, whatever the submodel's
    // kind.
    if (c.first_pos < last_first)
      return "View-factor pair " + str(k) + ": pairs are not in ascending order of their first node";
    last_first = c.first_pos;
    entries += c.entries;
  }
  // Thermal-only blocks end each of the three sections with a two-word closer, which is 6 words
  // per node. Fluid-capable blocks use one 0 word per section, which is 3. For example, 2 nodes
  // with 3 entries in a thermal-only block need 12 + 6 = 18 words.
  block_words = (in.fluid_capable ? 3 : 6) * static_cast<std::int64_t>(in.n) + 2 * entries;
  return {};
}

// ---- thermal-only builder ----

struct Chains {
  // head[kind](p) holds the first pair whose second node is at thermal position p, or 0 when there
  // is none.
  Vec<std::int32_t> head[3];
  // next[kind](k) holds the next pair with the same second node, in ascending pair order.
  Vec<std::int32_t> next[3];
};

// SPCS2: entries of one kind for node i (number v): pairs ending at v from
// earlier nodes, v's own run, and (fluidic) pairs ending at v from later nodes.
void SPCS2(const BuildInput& in, const Chains& ch, int kind, std::int32_t i, std::int32_t v, std::int32_t sign,
           std::int32_t& cursor, BlockWriter& out) {
  LoopGuard guard("SPCS2");
  // Walks the pairs whose second node is v. They ascend in first node, so the walk stops at the
  // first pair whose first node is not before i.
  std::int32_t k = ch.head[kind](i);
  while (k != 0) {
    guard.tick();
    const std::int32_t a = in.first(kind, k);
    const std::int32_t q = in.thermal_pos(a < 0 ? -a : a);
    if (q >= i) break;
    out.entry(q, a < 0 ? -k : k);
    k = ch.next[kind](k);
  }
  // Node i's own pairs are the next consecutive ones at the cursor. This works because pairs are
  // grouped by ascending first node and nodes are visited in ascending order.
  while (cursor <= in.count[kind] && in.first(kind, cursor) == v) {
    guard.tick();
    // For fluidic pairs, sign is -1, so the entry's number has the opposite sign of the stored
    // second number as seen from the first node.
    const std::int32_t o = in.second(kind, cursor) * sign;
    const std::int32_t q = in.thermal_pos(o < 0 ? -o : o);
    if (q > 0) out.entry(q, o < 0 ? -cursor : cursor);
    ++cursor;
  }
  // Fluidic pairs may have a first node after v. Those pairs are taken from the rest of the chain,
  // and the self-pair (q == i) is skipped because the own run already gave it.
  if (sign < 0) {
    while (k != 0) {
      guard.tick();
      const std::int32_t a = in.first(kind, k);
      const std::int32_t q = in.thermal_pos(a < 0 ? -a : a);
      if (q < i) break;
      if (q > i) out.entry(q, a < 0 ? -k : k);
      k = ch.next[kind](k);
    }
  }
}

// SPCSV: view-factor entries of node v, numbered behind the radiative ones.
// Returns the error count (5 per node that is not found).
std::int32_t SPCSV(const BuildInput& in, std::int32_t v, std::int32_t& cursor, BlockWriter& out) {
  LoopGuard guard("SPCSV");
  std::int32_t errors = 0;
  // Pairs below the cursor count only when v is their second node. The cursor moves past v's own
  // pairs as they are met. Each miss adds 5, so the loop ends once errors reach 15, on the third
  // miss.
  for (std::int32_t k = 1; k <= in.nvf && k <= cursor && errors <= 10; ++k) {
    guard.tick();
    std::int32_t other = 0;
    if (k < cursor) {
      if (in.vf_second(k) == v) other = in.vf_first(k);
    } else if (in.vf_first(k) == v) {
      other = in.vf_second(k);
      cursor = k + 1;
    } else if (in.vf_second(k) == v) {
      other = in.vf_first(k);
    }
    if (other == 0) continue;
    const std::int32_t q = in.thermal_pos(other < 0 ? -other : other);
    if (q == 0) {
      errors += 5;
      continue;
    }
    // View-factor pairs are numbered after the radiative ones. For example, with 10 radiative
    // pairs, pair 3 is number 13.
    const std::int32_t number = k + in.count[kRadiative];
    out.entry(q, other < 0 ? -number : number);
  }
  return errors;
}

// Writes the thermal-only block. For each node it writes the linear entries, a closer, then the
// radiative and view-factor entries, a closer, then the fluidic entries, and a closer. It returns
// a non-zero error count on failure.
std::int32_t SPCS(const BuildInput& in, const Chains& ch, Vec<std::int32_t> local_starts, BlockWriter& out) {
  LoopGuard guard("SPCS");
  for (int kind = 0; kind < 3; ++kind) {
    for (std::int32_t p = 1; p <= in.n; ++p) ch.head[kind](p) = 0;
    // Prepending from the last pair down leaves every chain in ascending pair order.
    for (std::int32_t k = in.count[kind]; k >= 1; --k) {
      guard.tick();
      const std::int32_t b = in.second(kind, k);
      const std::int32_t p = in.thermal_pos(b < 0 ? -b : b);
      if (p == 0) return 5;  // ruled out by the checks
      ch.next[kind](k) = ch.head[kind](p);
      ch.head[kind](p) = k;
    }
  }
  std::int32_t cursor[3] = {1, 1, 1};
  std::int32_t vf_cursor = 1;
  std::int32_t errors = 0;
  for (std::int32_t i = 1; i <= in.n && errors == 0; ++i) {
    guard.tick();
    const std::int32_t v = in.nums(i);
    // Node starts are word positions within the block, counted from 1.
    local_starts(i) = out.length() + 1;
    if (in.count[kLinear] > 0) SPCS2(in, ch, kLinear, i, v, +1, cursor[kLinear], out);
    out.closer();
    if (in.count[kRadiative] > 0) SPCS2(in, ch, kRadiative, i, v, +1, cursor[kRadiative], out);
    if (in.nvf > 0) errors += SPCSV(in, v, vf_cursor, out);
    out.closer();
    if (in.count[kFluidic] > 0) SPCS2(in, ch, kFluidic, i, v, -1, cursor[kFluidic], out);
    out.closer();
  }
  // Every pair must have been met as some node's own run.
  for (int kind = 0; kind < 3 && errors == 0; ++kind)
    if (cursor[kind] != in.count[kind] + 1) errors = 5;
  return errors;
}

// ---- fluid-capable builder ----

// SPCS3: entries of one kind for node number v, scanning all pairs. A fluidic
// pair whose second number is stored negative is matched by its magnitude.
std::int32_t SPCS3(const BuildInput& in, int kind, std::int32_t v, std::int32_t sign, std::int32_t& cursor,
                   BlockWriter& out) {
  // Scans every pair of the kind for each node, so pairs need no ordering here. The cursor moves
  // only while the pair at it has v as its first node.
  LoopGuard guard("SPCS3");
  std::int32_t errors = 0;
  for (std::int32_t k = 1; k <= in.count[kind] && errors <= 10; ++k) {
    guard.tick();
    const std::int32_t a = in.first(kind, k);
    const std::int32_t b = in.second(kind, k);
    const bool second_is_v = (b < 0 ? -b : b) == v;
    std::int32_t other = 0;
    if (k < cursor) {
      if (second_is_v) other = a;
    } else if (a == v) {
      other = b * sign;
      if (k == cursor) cursor = k + 1;
    } else if (second_is_v) {
      other = a;
    }
    if (other == 0) continue;
    // local_pos maps a fluid end to n + q. The fluid node therefore gets an entry in its thermal
    // neighbour's block.
    const std::int32_t q = in.local_pos(other < 0 ? -other : other);
    if (q == 0) {
      errors += 5;
      continue;
    }
    out.entry(q, other < 0 ? -k : k);
  }
  return errors;
}

// Writes the fluid-capable block, where each of a node's three sections ends in one 0 word and has
// no jump. It stops visiting nodes once errors pass 10.
std::int32_t SPCSF(const BuildInput& in, Vec<std::int32_t> local_starts, BlockWriter& out) {
  LoopGuard guard("SPCSF");
  std::int32_t cursor[3] = {1, 1, 1};
  std::int32_t errors = 0;
  constexpr std::int32_t sign[3] = {+1, +1, -1};
  for (std::int32_t i = 1; i <= in.n && errors <= 10; ++i) {
    guard.tick();
    const std::int32_t v = in.nums(i);
    local_starts(i) = out.length() + 1;
    for (int kind = 0; kind < 3; ++kind) {
      if (in.count[kind] > 0) errors += SPCS3(in, kind, v, sign[kind], cursor[kind], out);
      // View-factor pairs are thermal-only; they join the radiative section here too.
      if (kind == kRadiative && in.nvf > 0) {
        for (std::int32_t k = 1; k <= in.nvf; ++k) {
          guard.tick();
          const std::int32_t a = in.vf_first(k), b = in.vf_second(k);
          // A view-factor pair matches v at either end. Its numbers are positive, as check_pair
          // requires.
          const std::int32_t other = a == v ? b : (b == v ? a : 0);
          if (other == 0) continue;
          const std::int32_t q = in.thermal_pos(other);
          if (q == 0) {
            errors += 5;
            continue;
          }
          out.entry(q, in.count[kRadiative] + k);
        }
      }
      out.word(0);
    }
  }
  return errors;
}

}  // namespace

// Builds the local block of submodel m. The block goes at word thermal_length + 1 of
// gar_pcsthermalold, and the node starts go into gar_pcsptrsthermalold. thermal_length then moves
// past the block. Any refusal sets status to kPcsBuildFailed through fail and reports the reason.
void SPCSA(Mat<std::int32_t> list_directory, std::int32_t linear_pair_words, std::int32_t radiative_pair_words,
           std::int32_t fluidic_pair_words, Mat<std::int32_t> directory, std::int32_t m, std::int32_t linear_to_fluid,
           std::int32_t radiative_to_fluid, std::int32_t fluidic_to_fluid, Vec<std::int32_t> core,
           std::int32_t& thermal_length, std::int32_t& block_flag, std::int32_t& block_flag2,
           std::int32_t& block_length, std::int32_t& status) {
  status = 0;
  block_flag = 0;
  block_flag2 = 0;
  block_length = 0;
  // fail returns nothing, so "return fail(...)" both reports and leaves.
  auto fail = [&](const std::string& reason) {
    status = kPcsBuildFailed;
    report_store_failure("PCS", "SPCSA", m, reason);
  };
  if (!column_ok(directory, m)) return fail("Submodel " + str(m) + " is not in the model directory");

  BuildInput in;
  in.m = m;
  // Directory columns hold the counts of nodes before each submodel. For example, t0 = 10 with 14
  // in the next column gives n = 4, for nodes 11 to 14.
  const std::int64_t t0 = directory(kDirThermalNodes, m);
  const std::int64_t f0 = directory(kDirFluidNodes, m);
  const std::int64_t n = directory(kDirThermalNodes, m + 1) - t0;
  const std::int64_t nf = directory(kDirFluidNodes, m + 1) - f0;
  if (t0 < 0 || n < 0 || t0 + n > gar_thermalnodenums.size() || t0 + n > gar_pcsptrsthermalold.size())
    return fail("Thermal nodes " + str(t0 + 1) + " to " + str(t0 + n) + " are outside the node arrays");
  if (f0 < 0 || nf < 0 || f0 + nf > gar_fluidnodenums.size())
    return fail("Fluid nodes " + str(f0 + 1) + " to " + str(f0 + nf) + " are outside the node arrays");
  in.n = static_cast<std::int32_t>(n);
  in.nf = static_cast<std::int32_t>(nf);
  in.nums = gar_thermalnodenums.vec().tail(t0 + 1, n);
  in.fluid_nums = gar_fluidnodenums.vec().tail(f0 + 1, nf);

  const std::int32_t words[3] = {linear_pair_words, radiative_pair_words, fluidic_pair_words};
  const Vec<std::int32_t> arrays[3] = {gar_linearcondnodepairs.vec(), gar_radiativecondnodepairs.vec(),
                                       gar_fluidiccondnodepairs.vec()};
  for (int kind = 0; kind < 3; ++kind) {
    // Each list must hold whole pairs and fit its array.
    if (words[kind] < 0 || words[kind] % 2 != 0 || words[kind] > arrays[kind].size())
      return fail(std::string(kKindName[kind]) + " node-pair list of " + str(words[kind]) +
                  " words is not a whole number of pairs within its array of " + str(arrays[kind].size()) + " words");
    in.pairs[kind] = arrays[kind].tail(1, words[kind]);
    in.count[kind] = words[kind] / 2;
  }
  // When this list-directory word is non-zero, the last n(n-1)/2 radiative pairs are view-factor
  // pairs. For example, 4 nodes give 6.
  const bool vf_present = list_directory.rows() >= 2 && list_directory.cols() >= 34 && list_directory(2, 34) != 0;
  if (vf_present) {
    const std::int64_t nvf = n * (n - 1) / 2;
    if (nvf > in.count[kRadiative])
      return fail("Radiative node-pair list holds " + str(in.count[kRadiative]) + " pairs, fewer than the " + str(nvf) +
                  " view-factor pairs of " + str(n) + " nodes");
    in.nvf = static_cast<std::int32_t>(nvf);
    // From here on, count[kRadiative] excludes the view-factor pairs.
    in.count[kRadiative] -= in.nvf;
  }
  in.to_fluid[kLinear] = linear_to_fluid;
  in.to_fluid[kRadiative] = radiative_to_fluid;
  in.to_fluid[kFluidic] = fluidic_to_fluid;
  // The sum is taken in 64 bits, so three large counts cannot overflow it.
  const std::int64_t t = static_cast<std::int64_t>(linear_to_fluid) + radiative_to_fluid + fluidic_to_fluid;
  if (linear_to_fluid < 0 || radiative_to_fluid < 0 || fluidic_to_fluid < 0)
    return fail("Negative count of conductors joining thermal and fluid nodes");
  in.fluid_capable = t > 0;

  // With no pairs, block_length stays 0 and the flags stay clear.
  if (in.count[kLinear] == 0 && in.count[kRadiative] == 0 && in.count[kFluidic] == 0 && in.nvf == 0) {
    if (in.fluid_capable) return fail("Conductors joining thermal and fluid nodes are counted but no pairs are given");
    return;  // no block: relocation gives every node empty sections
  }

  std::int64_t block_words = 0;
  const std::string problem = check_input(in, block_words);
  if (!problem.empty()) return fail(problem);

  const std::int64_t capacity = gar_pcsthermalold.size();
  if (thermal_length < 0 || thermal_length + block_words > capacity)
    return fail("The chained conductor store needs " + str(static_cast<std::int64_t>(thermal_length) + block_words) +
                " words, LenPCSThermalOld is " + str(capacity));
  Vec<std::int32_t> block = gar_pcsthermalold.vec().tail(thermal_length + 1, block_words);
  // These are the start words of this submodel's thermal nodes, written by the builders.
  Vec<std::int32_t> local_starts = gar_pcsptrsthermalold.vec().tail(t0 + 1, n);
  BlockWriter out(block);
  std::int32_t errors = 0;
  if (in.fluid_capable) {
    errors = SPCSF(in, local_starts, out);
  } else {
    // Work lists: three head lists of n words, then the chains of the three kinds.
    const std::int64_t need =
        3 * n + std::max(in.count[kLinear], 1) + std::max(in.count[kRadiative], 1) + std::max(in.count[kFluidic], 1);
    const std::int64_t w11 = core.size() >= kCoreBuilderWorkStart ? core(kCoreBuilderWorkStart) : 0;
    const std::int64_t w8 = core.size() >= kCoreNodeCopyListStart ? core(kCoreNodeCopyListStart) : 0;
    // The work area runs from the word named by core(kCoreBuilderWorkStart) up to one before the
    // word named by core(kCoreNodeCopyListStart).
    if (w11 <= kCoreBuilderWorkStart || w8 > core.size() + 1 || w8 - w11 < need)
      return fail("The builders' work area of the dynamic core (words " + str(w11) + " to " + str(w8 - 1) +
                  ") cannot hold the " + str(need) + " words the submodel needs");
    Chains ch;
    std::int64_t w = w11;
    for (int kind = 0; kind < 3; ++kind, w += n) ch.head[kind] = core.tail(w, n);
    for (int kind = 0; kind < 3; ++kind) {
      const std::int64_t len = std::max(in.count[kind], 1);
      ch.next[kind] = core.tail(w, len);
      w += len;
    }
    errors = SPCS(in, ch, local_starts, out);
  }
  // The builders must fill the block exactly to the size that check_input counted.
  if (errors != 0 || out.overflow() || out.length() != block_words)
    return fail("Internal inconsistency while building the node blocks");

  block_length = out.length();
  thermal_length += block_length;
  if (block_length > 0) {
    // Both flags are raised only for a non-empty block.
    block_flag = 1;
    block_flag2 = 1;
  }
}

// ---- relocation ----

void SLKPCS(std::int32_t thermal_block_flag, std::int32_t thermal_block_length, Mat<std::int32_t> directory,
            std::int32_t m, std::int32_t len_pcs_thermal_old, std::int32_t num_thermal_nodes,
            std::int32_t& thermal_length, std::int32_t& status) {
  // Rewrites the last block in gar_pcsthermalold, from local into global numbering. Status -1
  // means bad arguments, 3 means the block is not in its built form, and 1 means the store is too
  // small.
  status = 0;
  if (!column_ok(directory, m)) {
    status = -1;
    return;
  }
  const std::int64_t t0 = directory(kDirThermalNodes, m);
  const std::int64_t n = directory(kDirThermalNodes, m + 1) - t0;
  const std::int64_t f0 = directory(kDirFluidNodes, m);
  const std::int64_t nf = directory(kDirFluidNodes, m + 1) - f0;
  const std::int64_t block = thermal_block_flag != 0 ? thermal_block_length : 0;
  const std::int64_t capacity = std::min<std::int64_t>(len_pcs_thermal_old, gar_pcsthermalold.size());
  // The block must be the last thing in the store: it ends at thermal_length.
  if (block < 0 || thermal_length < block || thermal_length > capacity) {
    status = -1;
    return;
  }
  // A submodel without thermal nodes can have no block.
  if (n <= 0) {
    if (block > 0) status = 3;
    return;
  }
  if (t0 < 0 || t0 + n > gar_pcsptrsthermalold.size()) {
    status = -1;
    return;
  }
  auto detail = [&](const std::string& text) { SETERX("SIMPCS: " + text, 3, 1, "SIMPCS"); };

  // The local block goes through a buffer of exactly its size.
  const std::int64_t base = thermal_length - block;  // words before the block
  // The global form starts at the same word and needs 6n + 2·entries words, which is at least the
  // local size. Writing it in place would therefore overwrite local words not yet read.
  std::vector<std::int32_t> buffer(static_cast<std::size_t>(block));
  for (std::int64_t k = 0; k < block; ++k) buffer[static_cast<std::size_t>(k)] = gar_pcsthermalold(base + 1 + k);
  auto at = [&](std::int64_t pos) { return buffer[static_cast<std::size_t>(pos - 1)]; };

  // First pass: follow every node's sections, check them and count the entries.
  std::int64_t entries = 0;
  // Local neighbours may reach n + nf, because fluid ends are n + q.
  const std::string fault = check_block_form(
      at, block, n, [&](std::int64_t i) { return gar_pcsptrsthermalold(t0 + i); }, 3, [&](int) { return n + nf; },
      [&](std::int64_t i) { return "node " + str(t0 + i); }, "SLKPCS", 3, entries);
  if (!fault.empty()) {
    detail("Chained block of model " + str(m) + " is not in its built form@" + fault);
    status = 3;
    return;
  }
  const std::int64_t global_words = 6 * n + 2 * entries;
  if (base + global_words > capacity) {
    detail("Chained conductor store is too small@Model " + str(m) + " needs " + str(base + global_words) +
           " words, LenPCSThermalOld is " + str(capacity));
    status = 1;
    return;
  }

  // Second pass: write the global form from base + 1.
  for (std::int64_t k = base + 1; k <= thermal_length; ++k) gar_pcsthermalold(k) = 0;
  std::int64_t len = base;
  auto put = [&](std::int32_t w) { gar_pcsthermalold(++len) = w; };
  auto closer = [&] {
    put(static_cast<std::int32_t>(-(len + 2)));
    put(0);
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    // Without a block, each node gets three empty sections, which are just closers.
    const std::int64_t old = block > 0 ? gar_pcsptrsthermalold(t0 + i) : 0;
    gar_pcsptrsthermalold(t0 + i) = static_cast<std::int32_t>(len + 1);
    std::int64_t pos = old;
    LoopGuard guard("SLKPCS", block + 3);
    for (int s = 1; s <= 3; ++s) {
      if (old != 0) {
        // The block passed its check: every section closes within it.
        walk_section(at, block, pos, guard, [&](std::int64_t p) {
          const std::int32_t x = at(p);
          const std::int32_t c = at(p + 1);
          // For example, with t0 = 10 and n = 4, local 3 becomes 13. With f0 = 2 and 100 thermal
          // nodes, local 6 becomes fluid node 3 at internal index 103.
          const std::int64_t v = x <= n ? t0 + x : num_thermal_nodes + f0 + (x - n);
          // The conductor number is shifted by the kind's count before this submodel, and its sign
          // is kept. For example, -3 with 20 before becomes -23.
          const std::int64_t mag = (c < 0 ? -static_cast<std::int64_t>(c) : c) + directory(kSectionDirWord[s - 1], m);
          put(static_cast<std::int32_t>(v));
          put(static_cast<std::int32_t>(c < 0 ? -mag : mag));
          return true;
        });
      }
      closer();
    }
  }
  thermal_length = static_cast<std::int32_t>(len);
}

void SIMPCS(std::int32_t fluid_block_flag, std::int32_t thermal_block_flag, std::int32_t thermal_block_flag2,
            std::int32_t thermal_block_length, std::int32_t fluid_block_length, Mat<std::int32_t> directory,
            std::int32_t m, Vec<std::int32_t> core, std::int32_t len_pcs_fluid, std::int32_t len_pcs_thermal_old,
            std::int32_t& fluid_length, std::int32_t& thermal_length, std::int32_t& status,
            std::int32_t num_thermal_nodes) {
  (void)thermal_block_flag2;
  // Fluid relocation runs only after thermal relocation has succeeded.
  SLKPCS(thermal_block_flag, thermal_block_length, directory, m, len_pcs_thermal_old, num_thermal_nodes, thermal_length,
         status);
  if (status != 0) return;
  load_seams().sflpcs(fluid_block_flag, fluid_block_length, directory, m, core, len_pcs_fluid, fluid_length, status);
}

// ---- compact store ----

void LPCSCN(std::int32_t num_thermal_nodes, TextVec statuses, Vec<std::int32_t> chained,
            Vec<std::int32_t> chained_starts, Vec<std::int32_t> compact, Mat<std::int32_t> compact_starts,
            std::int32_t& status) {
  // Copies every chained section into one contiguous run of the compact store. Row 2s-1 of
  // compact_starts gets the run's start and row 2s its entry count, for section s.
  status = 0;
  note_conductor_stores_written();
  if (num_thermal_nodes <= 0) return;
  if (chained_starts.size() < num_thermal_nodes || statuses.size() < num_thermal_nodes || compact_starts.rows() != 6 ||
      compact_starts.cols() < num_thermal_nodes) {
    status = 1;
    fatal_message("LPCSCN: Conductor store arrays are shorter than the " + str(num_thermal_nodes) + " thermal nodes", 1,
                  "LPCSCN");
  }
  for (std::int64_t i = 1; i <= num_thermal_nodes; ++i)
    for (std::int64_t r = 1; r <= 6; ++r) compact_starts(r, i) = 0;
  std::int64_t w = 1;
  for (std::int64_t i = 1; i <= num_thermal_nodes; ++i) {
    // Nodes whose status starts with 'C' keep all-zero starts and counts.
    if (statuses(i)[0] == 'C') continue;
    std::int64_t k = chained_starts(i);
    LoopGuard guard("LPCSCN", chained.size() + 3);
    for (std::int64_t s = 1; s <= 3; ++s) {
      const std::int64_t start = w;
      std::int64_t count = 0;
      const SectionEnd end = walk_section(chained, chained.size(), k, guard, [&](std::int64_t p) {
        // A full compact store stops the walk, which ends as kStopped.
        if (w + 1 > compact.size()) return false;
        compact(w) = chained(p);
        compact(w + 1) = chained(p + 1);
        w += 2;
        ++count;
        return true;
      });
      if (end == SectionEnd::kStopped) {
        status = 1;
        fatal_message("LPCSCN: Compact conductor store is too small@Node " + str(i) + " needs more than its " +
                          str(compact.size()) + " words",
                      2, "LPCSCN");
      }
      // Any other end than a closed section aborts the build.
      if (end != SectionEnd::kClosed) ERROR("LPCSCN");
      // For example, a first node with two linear entries gets row 1 = 1 and row 2 = 2, and its
      // radiative run starts at word 5.
      compact_starts(2 * s - 1, i) = static_cast<std::int32_t>(start);
      compact_starts(2 * s, i) = static_cast<std::int32_t>(count);
    }
  }
}

// ---- iterators ----

namespace {

// Advances an iterator over node's chained sections by one entry. A cursor of 0 starts at the
// node's first section; otherwise the call resumes two words past the entry at the cursor. After
// the last of the three sections, cursor and neighbour become 0.
void unpack(const char* routine, bool zero_conductor_at_end, std::int32_t include, std::int64_t num_thermal,
            std::int32_t node, TextVec statuses, Vec<std::int32_t> chained, Vec<std::int32_t> chained_starts,
            std::int32_t& section, std::int32_t& cursor, std::int32_t& conductor, std::int32_t& neighbour) {
  std::int64_t pos;
  if (cursor == 0) {
    if (node < 1 || node > chained_starts.size()) ERROR(routine);
    section = 1;
    pos = chained_starts(node);
  } else {
    // Resuming may land on a closer's jump, which walk_section follows.
    pos = static_cast<std::int64_t>(cursor) + 2;
  }
  LoopGuard guard(routine, chained.size() + 3);
  while (true) {
    const SectionEnd end = walk_section(chained, chained.size(), pos, guard, [&](std::int64_t p) {
      const std::int32_t x = chained(p);
      // With include 0, a neighbour up to num_thermal whose status starts with 'X' or 'C' is
      // passed over. Larger neighbours are never passed over.
      if (include == 0 && x <= num_thermal && x <= statuses.size()) {
        const char letter = statuses(x)[0];
        if (letter == 'X' || letter == 'C') return true;  // passed over
      }
      return false;
    });
    if (end == SectionEnd::kStopped) {
      cursor = static_cast<std::int32_t>(pos);
      neighbour = chained(pos);
      conductor = chained(pos + 1);
      return;
    }
    if (end != SectionEnd::kClosed) ERROR(routine);
    // SUNPAK reports conductor 0 after each finished section. STUNPK leaves it unchanged.
    if (zero_conductor_at_end) conductor = 0;
    // section is carried between calls in the caller's variable and counts finished sections.
    ++section;
    if (section > 3) {
      cursor = 0;
      neighbour = 0;
      return;
    }
  }
}

}  // namespace

// Every neighbour covered by statuses is subject to the include filter.
void SUNPAK(std::int32_t include, std::int32_t node, TextVec statuses, Vec<std::int32_t> chained,
            Vec<std::int32_t> chained_starts, std::int32_t& section, std::int32_t& cursor, std::int32_t& conductor,
            std::int32_t& neighbour) {
  unpack("SUNPAK", true, include, statuses.size(), node, statuses, chained, chained_starts, section, cursor, conductor,
         neighbour);
}

// The include filter applies only to neighbours up to num_thermal_nodes, so fluid neighbours are
// always reported.
void STUNPK(std::int32_t include, std::int32_t num_thermal_nodes, std::int32_t node, TextVec statuses,
            Vec<std::int32_t> chained, Vec<std::int32_t> chained_starts, std::int32_t& section, std::int32_t& cursor,
            std::int32_t& conductor, std::int32_t& neighbour) {
  unpack("STUNPK", false, include, num_thermal_nodes, node, statuses, chained, chained_starts, section, cursor,
         conductor, neighbour);
}

}  // namespace tna
