// Node-copy groups: conversion of the list as read, merging of the groups into
// the chained conductor stores, and the reversal of the group order.
#include "store/node_copy.hpp"

#include <limits>
#include <string>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_shared.hpp"

namespace tna {
namespace {

std::string str(std::int64_t v) { return std::to_string(v); }

// Every detail message goes out at severity 3 under the routine's name; number tells the messages
// of one routine apart.
void report(std::string_view routine, const std::string& text, int number) {
  SETERX(std::string(routine) + ": " + text, 3, number, routine);
}

// Positions of the closing jump word and the 0 word of each section of a node
// block in its built form: entries, then (J, 0) with J = -(position of the 0).
struct Closers {
  // Each array has one entry per section, index 0 to 2 for sections 1 to 3, and each entry is a
  // position in the chained store.
  std::int64_t jump[3] = {0, 0, 0};
  std::int64_t zero[3] = {0, 0, 0};
  std::int64_t first[3] = {0, 0, 0};  // first word of each section
};

// Returns true only when three sections follow one another from start. Each section is a run of
// two-word entries with a positive first word, closed by a jump word holding the negated position
// of the 0 just after it. Example: entries at 10 and 12, chained(14) = -15 and chained(15) = 0
// close section 1, and section 2 starts at 16. The Closers are filled as the walk goes, so they
// are partial when the result is false.
bool built_form(Vec<std::int32_t> chained, std::int64_t start, Closers& c) {
  std::int64_t p = start;
  for (int s = 0; s < 3; ++s) {
    c.first[s] = p;
    while (true) {
      if (p < 1 || p + 1 > chained.size()) return false;
      const std::int32_t x = chained(p);
      if (x > 0) {
        p += 2;
        continue;
      }
      // A zero first word, a jump that points anywhere but the next word, or a nonzero word after
      // it means the block is not in this form.
      if (x == 0 || -static_cast<std::int64_t>(x) != p + 1 || chained(p + 1) != 0) return false;
      c.jump[s] = p;
      c.zero[s] = p + 1;
      p += 2;
      break;
    }
  }
  return true;
}

// Shared walk of SCNPCS and SCFPCS; `counter` is the number of the section
// that the walk starts in.
void rename_in_section(const char* routine, std::int64_t start, std::int32_t counter, std::int32_t old_node,
                       std::int32_t new_node, std::int32_t section, Vec<std::int32_t> store) {
  // The limit is the store's word count plus a small margin, so a cycle of jump words ends in the
  // guard instead of looping.
  LoopGuard guard(routine, store.size() + 3);
  std::int64_t p = start;
  // The predicate stops the walk only in the wanted section; earlier sections are walked to their
  // ends while counter moves on. A fluid block's count starts at 0, so its first section is passed
  // over before conductor sections 1 to 3. If the wanted section ends without a match, the loop
  // ends and nothing is renamed.
  for (; counter <= section; ++counter) {
    const pcs_shared::SectionEnd end = pcs_shared::walk_section(
        store, store.size(), p, guard, [&](std::int64_t q) { return !(counter == section && store(q) == old_node); });
    if (end == pcs_shared::SectionEnd::kStopped) {
      // Only the first matching entry is renamed; later entries naming old_node keep it.
      store(p) = new_node;
      return;
    }
    // An entry cut by the end of the store is never renamed; only a walk
    // that leaves the store is a fault.
    if (end == pcs_shared::SectionEnd::kOutOfStore) ERROR(routine);
    if (end == pcs_shared::SectionEnd::kEntryCut) {
      if (counter == section && store(p) == old_node) {
        store(p) = new_node;
        return;
      }
      ERROR(routine);
    }
  }
}

}  // namespace

void PNDPOS(Vec<std::int32_t> list, std::int32_t first, std::int32_t count, std::int32_t number, std::int32_t& position,
            std::int32_t& status) {
  position = 0;
  status = 1;
  // The end is computed in 64 bits, so a large first plus count cannot overflow before it is
  // compared with the list size.
  if (count < 1 || first < 1 || static_cast<std::int64_t>(first) + count - 1 > list.size()) return;
  std::int32_t st = 0, found = 0, place = 0;
  SRFNDI(list.tail(first, count), count, number, st, found, place);
  if (st != 0 || found == 0) return;
  // SRFNDI counts its place from 1 within the sub-view. Example: first 5 and place 3 give position
  // 7 in the whole list.
  position = first + place - 1;
  status = 0;
}

// Works in two passes, a check and then a write, so a failure leaves the tail and the node
// statuses unchanged. Each two-word item i of the raw list becomes word i of the tail, so item
// numbers also serve as tail positions.
void SREDSP(Mat<std::int32_t> directory, std::int32_t len_node_copy_list, Vec<std::int32_t> raw_list,
            Vec<std::int32_t> tail, std::int32_t& status, Vec<std::int32_t> thermal_node_nums) {
  status = 0;
  const std::int64_t lc = len_node_copy_list;
  auto fail = [&](const std::string& why) {
    status = 1;
    report("SREDSP", "Node-copy list is not valid@" + why, 1);
  };
  if (lc < 2 || tail.size() < lc || raw_list.size() < 2 * lc)
    return fail("List of " + str(lc) + " items does not fit its areas");
  // Word 3 is the first word of item 2, the group count.
  const std::int64_t groups = raw_list(3);
  if (groups < 0) return fail("Negative number of groups " + str(groups));

  // Item i is at raw words 2i - 1 and 2i.
  auto word1 = [&](std::int64_t i) { return raw_list(2 * i - 1); };
  auto word2 = [&](std::int64_t i) { return raw_list(2 * i); };
  const std::int64_t columns = directory.cols() - 1;  // submodels
  // Maps each item to its node's place in thermal_node_nums; the check pass fills it and the write
  // pass reads it.
  std::vector<std::int32_t> positions(static_cast<std::size_t>(lc + 1), 0);
  // Indexed by place in thermal_node_nums, so a node named twice anywhere in the list, as source
  // or destination, is caught.
  std::vector<bool> named(static_cast<std::size_t>(thermal_node_nums.size() + 1), false);
  auto locate = [&](std::int64_t item, std::int64_t column, std::int32_t node, const char* role) -> std::string {
    if (column < 1 || column > columns || directory.rows() < kDirThermalNodes)
      return std::string(role) + " item " + str(item) + " names submodel column " + str(column) +
             ", which the model does not have";
    // The directory row holds running totals of thermal nodes: column c holds the total before
    // that submodel and column c + 1 the total through it. Example: totals 0, 4, 9 give column 2
    // the places 5 to 9, so first is 5 and count is 5.
    const std::int64_t first = directory(kDirThermalNodes, column) + 1;
    const std::int64_t count = directory(kDirThermalNodes, column + 1) - first + 1;
    if (count < 1)
      return std::string(role) + " item " + str(item) + ": submodel column " + str(column) + " has no thermal nodes";
    std::int32_t position = 0, st = 0;
    PNDPOS(thermal_node_nums, static_cast<std::int32_t>(first), static_cast<std::int32_t>(count), node, position, st);
    if (st != 0)
      return std::string(role) + " item " + str(item) + ": node " + str(node) +
             " is not a thermal node of submodel column " + str(column);
    if (named[static_cast<std::size_t>(position)])
      return std::string(role) + " item " + str(item) + ": node " + str(node) + " of submodel column " + str(column) +
             " is named more than once";
    named[static_cast<std::size_t>(position)] = true;
    positions[static_cast<std::size_t>(item)] = position;
    return {};
  };

  // Check every group before anything is written.
  std::int64_t item = 3;
  LoopGuard guard("SREDSP");
  for (std::int64_t g = 1; g <= groups; ++g) {
    guard.tick();
    if (item + 1 > lc) return fail("Group " + str(g) + " of " + str(groups) + " does not fit the list");
    if (word2(item) >= 0) return fail("Item " + str(item) + " should start group " + str(g) + " with its source");
    // The source's words are stored negated; -2147483648 is no negated number.
    if (word1(item) == std::numeric_limits<std::int32_t>::min() ||
        word2(item) == std::numeric_limits<std::int32_t>::min())
      return fail("Source item " + str(item) + " holds " + str(word1(item)) + ", " + str(word2(item)) +
                  ", which is not a negated submodel column and node");
    // Negation recovers the source's column and node; as for destinations, the column is the
    // stored submodel word plus 1.
    std::string why = locate(item, -static_cast<std::int64_t>(word1(item)) + 1, -word2(item), "Source");
    if (!why.empty()) return fail(why);
    // Only the count item's first word, n, is read.
    const std::int64_t n = word1(item + 1);
    if (n < 1) return fail("Group " + str(g) + " has " + str(n) + " destinations");
    if (item + 1 + n > lc) return fail("Group " + str(g) + " with " + str(n) + " destinations does not fit the list");
    for (std::int64_t d = item + 2; d <= item + 1 + n; ++d) {
      guard.tick();
      if (word2(d) < 0)
        return fail("Group " + str(g) + " has " + str(n) + " destinations but item " + str(d) + " is a source");
      why = locate(d, static_cast<std::int64_t>(word1(d)) + 1, word2(d), "Destination");
      if (!why.empty()) return fail(why);
    }
    // A group uses its source item, its count item and n destination items. Example: 6 items with
    // one group of 2 destinations use items 3 to 6, and item ends at 7, which is lc + 1.
    item += n + 2;
  }
  if (item != lc + 1)
    return fail("The " + str(groups) + " groups fill " + str(item - 1) + " of the " + str(lc) + " items");

  // Write the converted list and mark the destinations.
  tail(1) = static_cast<std::int32_t>(lc);
  tail(2) = static_cast<std::int32_t>(groups);
  item = 3;
  for (std::int64_t g = 1; g <= groups; ++g) {
    const std::int32_t n = word1(item + 1);
    // Sources keep their status; only the destinations below get "C".
    tail(item) = positions[static_cast<std::size_t>(item)];
    tail(item + 1) = n;
    for (std::int64_t d = item + 2; d <= item + 1 + n; ++d) {
      const std::int32_t p = positions[static_cast<std::size_t>(d)];
      tail(d) = p;
      text_assign(gar_thermalnodestatuses(p), "C");
    }
    item += n + 2;
  }
}

void SCNPCS(std::int32_t x, std::int32_t old_node, std::int32_t new_node, Vec<std::int32_t> thermal_starts,
            std::int32_t section, Vec<std::int32_t> chained) {
  if (x < 1 || x > thermal_starts.size()) ERROR("SCNPCS");
  rename_in_section("SCNPCS", thermal_starts(x), 1, old_node, new_node, section, chained);
}

void SCFPCS(std::int32_t f, std::int32_t old_node, std::int32_t new_node, Vec<std::int32_t> fluid_starts,
            std::int32_t section, Vec<std::int32_t> fluid_store) {
  if (f < 1 || f > fluid_starts.size()) ERROR("SCFPCS");
  // Starting the counter at 0 makes the fluid block's first section the one passed over.
  rename_in_section("SCFPCS", fluid_starts(f), 0, old_node, new_node, section, fluid_store);
}

// Per group and section, the source and its destinations are linked into one chain. The source's
// jump word points at the first destination's section, each destination's jump at the next
// destination, and the last destination's jump back at the source's 0 word. Example with one
// destination: source closer at 14 with its 0 at 15, destination section 40 to 43 closed at 44;
// chained(14) becomes -40 and chained(44) becomes -15.
void LINCSP(std::int32_t num_fluid_nodes, std::int32_t num_thermal_nodes, Vec<std::int32_t> thermal_starts,
            Vec<std::int32_t> groups, std::int32_t groups_length, Vec<std::int32_t> chained, std::int32_t& status,
            Vec<std::int32_t> fluid_store, Vec<std::int32_t> fluid_starts) {
  status = 0;
  auto fail = [&](const std::string& why) {
    status = 3;
    report("LINCSP", "Node-copy groups cannot be merged@" + why, 1);
  };
  if (groups_length < 0 || groups_length > groups.size()) return fail("Group list of " + str(groups_length) + " words");
  // Node numbers are bounded by the smaller of the count and the start table's size, so
  // thermal_starts is never read past its view.
  const std::int64_t nt = std::min<std::int64_t>(num_thermal_nodes, thermal_starts.size());
  const std::int64_t nf = std::min<std::int64_t>(num_fluid_nodes, fluid_starts.size());
  auto node_ok = [&](std::int64_t x) { return x >= 1 && x <= nt; };

  LoopGuard guard("LINCSP");
  std::int64_t pos = 1;
  while (pos <= groups_length) {
    guard.tick();
    if (pos + 1 > groups_length) return fail("Group at word " + str(pos) + " is cut short");
    const std::int32_t source = groups(pos);
    const std::int64_t n = groups(pos + 1);
    if (!node_ok(source) || n < 1 || pos + 1 + n > groups_length)
      return fail("Group at word " + str(pos) + " (source " + str(source) + ", " + str(n) + " destinations)");
    Closers s;
    if (!built_form(chained, thermal_starts(source), s))
      return fail("Chained block of node " + str(source) + " is not in its built form");
    // Per section, the jump word the next destination is hooked onto; it starts at the source's
    // own closers.
    std::int64_t jump[3] = {s.jump[0], s.jump[1], s.jump[2]};
    for (std::int64_t k = pos + 2; k <= pos + 1 + n; ++k) {
      const std::int32_t dest = groups(k);
      Closers d;
      if (!node_ok(dest) || dest == source || !built_form(chained, thermal_starts(dest), d))
        return fail("Destination " + str(dest) + " of source " + str(source) +
                    " is not a distinct thermal node with a block in its built form");
      for (int sec = 0; sec < 3; ++sec) {
        chained(jump[sec]) = static_cast<std::int32_t>(-d.first[sec]);
        // Each entry of the destination's section names a neighbour. That neighbour's entry for
        // the destination, in the same section number, is renamed to the source, so both ends of
        // each conductor agree.
        for (std::int64_t p = d.first[sec]; p < d.jump[sec]; p += 2) {
          guard.tick();
          const std::int32_t x = chained(p);
          // Neighbour numbers above the thermal count name fluid nodes, numbered from 1 once that
          // count is subtracted.
          if (x > num_thermal_nodes) {
            if (x - num_thermal_nodes > nf)
              return fail("Node " + str(dest) + " names fluid node " + str(x - num_thermal_nodes));
            SCFPCS(x - num_thermal_nodes, dest, source, fluid_starts, sec + 1, fluid_store);
          } else {
            SCNPCS(x, dest, source, thermal_starts, sec + 1, chained);
          }
        }
        jump[sec] = d.jump[sec];
        // A later destination redirects this word again through jump, so only the last
        // destination's jump stays on the source's 0 word.
        chained(d.jump[sec]) = static_cast<std::int32_t>(-s.zero[sec]);
      }
    }
    pos += n + 2;
  }
}

void SUPINV(std::int32_t len_node_copy_list, Vec<std::int32_t> list, Vec<std::int32_t> work, std::int32_t& status) {
  status = 0;
  const std::int64_t lc = len_node_copy_list;
  if (lc < 2 || list.size() < lc || work.size() < lc) {
    status = 1;
    return;
  }
  const std::int64_t groups = list(2);
  // Check the groups fill the list exactly before anything moves.
  std::int64_t pos = 3;
  for (std::int64_t g = 1; g <= groups; ++g) {
    // A group with 0 destinations passes this check; only negative counts and groups running past
    // lc are refused.
    if (pos + 1 > lc || list(pos + 1) < 0 || pos + 1 + list(pos + 1) > lc) {
      status = 1;
      return;
    }
    pos += list(pos + 1) + 2;
  }
  // A negative group count skips the loop above, so it is caught here.
  if (groups < 0 || pos != lc + 1) {
    status = 1;
    return;
  }
  // Group 1 ends at work word lc - 1, each later group just before the previous one.
  std::int64_t end = lc - 1;
  pos = 3;
  LoopGuard guard("SUPINV");
  // Groups are copied into work from its end backward and fill work words 2 to lc - 1. Example: lc
  // 8 with groups A then B of 3 words each puts A at work 5 to 7 and B at 2 to 4.
  for (std::int64_t g = 1; g <= groups; ++g) {
    const std::int64_t words = list(pos + 1) + 2;
    const std::int64_t start = end - words + 1;
    for (std::int64_t k = 0; k < words; ++k) {
      guard.tick();
      work(start + k) = list(pos + k);
    }
    end = start - 1;
    pos += words;
  }
  // Copying back shifts by one word, so the example's list words 3 to 8 then read B followed by A.
  for (std::int64_t k = 0; k < lc - 2; ++k) list(3 + k) = work(2 + k);
}

void load_node_copy_groups(Vec<std::int32_t> raw_list, std::int32_t raw_words_read, std::int32_t chained_in_use,
                           std::int32_t& status) {
  const std::int32_t first = raw_list.size() >= 1 ? raw_list(1) : 0;
  const bool absent = first == 0 && raw_words_read == 0;
  // The length is set before the status check, so later stages see it even after an earlier stage
  // failed.
  FLAGS.LenNodeCopyList = absent ? 2 : first / 2;
  if (status != 0) return;
  const std::int64_t lc = FLAGS.LenNodeCopyList;
  // At least 4 words are needed to hold the two header items.
  if (!absent && (first < 4 || first % 2 != 0 || first != raw_words_read || first > raw_list.size())) {
    status = 1;
    report("SREDSP",
           "Node-copy list is not valid@Its first word " + str(first) + " should be twice its item count, with " +
               str(raw_words_read) + " words read",
           2);
    return;
  }
  const std::int64_t capacity = gar_pcsthermalold.size();
  // Example: LenPCSThermalOld 1000 and lc 6 put the tail at words 995 to 1000, which must lie past
  // the chained_in_use words.
  if (chained_in_use < 0 || chained_in_use + lc > capacity) {
    status = 2;
    report("SREDSP",
           "Node-copy list does not fit behind the chained conductor store@" + str(chained_in_use) + " + " + str(lc) +
               " words exceed LenPCSThermalOld " + str(capacity),
           3);
    return;
  }
  Vec<std::int32_t> tail = gar_pcsthermalold.vec().tail(capacity - lc + 1, lc);
  if (absent) {
    // An absent list is still stored as an empty list header, so later readers find
    // LenNodeCopyList words at the tail as for any list.
    tail(1) = 2;
    tail(2) = 0;
    return;
  }
  SREDSP(model_directory(), static_cast<std::int32_t>(lc), raw_list, tail, status, gar_thermalnodenums.vec());
  // With lc 2 there are no group words, so merging and reversal are skipped.
  if (status != 0 || lc <= 2) return;
  LINCSP(FLAGS.NumFluidNodes, FLAGS.NumThermalNodes, gar_pcsptrsthermalold.vec(), tail.tail(3, lc - 2),
         static_cast<std::int32_t>(lc - 2), gar_pcsthermalold.vec(), status, gar_pcsfluid.vec(),
         gar_pcsptrsfluid.vec());
  if (status != 0) return;
  // SREDSP has already converted the raw list, and at 2 × lc words or more it is long enough to
  // serve as the work area.
  SUPINV(static_cast<std::int32_t>(lc), tail, raw_list, status);
}

}  // namespace tna
