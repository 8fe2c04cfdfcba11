// Mass-flow links of a submodel and the queue of links between submodels.
#include "store/massflow_links.hpp"

#include <algorithm>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "store/intermodel_links.hpp"
#include "store/list_loaders.hpp"
#include "store/mdb_records.hpp"
#include "store/model_directory.hpp"

namespace tna {
namespace {

std::string str(std::int64_t v) { return std::to_string(v); }

// Returns the 1-based place of number in numbers, or 0 when it is absent. An empty list returns 0
// without calling SOFNDI.
std::int32_t position_in(Vec<std::int32_t> numbers, std::int32_t number) {
  if (numbers.size() < 1) return 0;
  std::int32_t st = 0, found = 0, place = 0;
  SOFNDI(numbers, static_cast<std::int32_t>(numbers.size()), number, st, found, place);
  return found ? place : 0;
}

// The fluid node numbers of submodel s and the fluid nodes before it.
struct FluidNodes {
  Vec<std::int32_t> numbers;
  std::int32_t offset = 0;
};

// The numbers stay empty when the directory span is empty or falls outside gar_fluidnodenums.
// Every lookup in such a submodel then finds nothing and is reported as a missing node.
FluidNodes fluid_nodes_of(Mat<std::int32_t> d, std::int32_t s) {
  FluidNodes f;
  f.offset = d(kDirFluidNodes, s);
  const std::int64_t nf = d(kDirFluidNodes, s + 1) - f.offset;
  if (nf > 0 && f.offset >= 0 && f.offset + nf <= gar_fluidnodenums.size())
    f.numbers = gar_fluidnodenums.vec().tail(f.offset + 1, nf);
  return f;
}

// Resolves the ends of records 1..records that name submodel s. `missing` gets
// the first end that is not found (its record and end), and the status is 1.
struct Missing {
  std::int64_t record = 0;
  int end = 0;
};

// Queue records are five words: submodel and node of one end, submodel and node of the other end,
// and the link number. Each end naming s is rewritten to submodel word 0 and global fluid index
// offset + place; for example, offset 12 and place 3 give 15. A rewritten end matches no s >= 1
// afterwards. resolved only ever turns true, and ends rewritten before a missing one stay
// rewritten.
bool resolve_ends(Vec<std::int32_t> queue, std::int32_t records, std::int32_t s, const FluidNodes& nodes,
                  bool& resolved, Missing& missing) {
  LoopGuard guard("SLKNOD");
  for (std::int64_t j = 1; j <= records; ++j) {
    guard.tick();
    const std::int64_t rec = 5 * (j - 1) + 1;
    for (int end = 0; end < 2; ++end) {
      if (queue(rec + 2 * end) != s) continue;
      const std::int32_t q = position_in(nodes.numbers, queue(rec + 2 * end + 1));
      if (q == 0) {
        missing = {j, end};
        return false;
      }
      queue(rec + 2 * end) = 0;
      queue(rec + 2 * end + 1) = nodes.offset + q;
      resolved = true;
    }
  }
  return true;
}

// Sorts the records as rows of five words; fewer than two records are left as they are.
void sort_records(Vec<std::int32_t> queue, std::int32_t records) {
  if (records < 2) return;
  std::int32_t st = 0, duplicate = 0;
  SSMSRT(5, records, queue, st, duplicate);
}

}  // namespace

// Converts the node numbers in values in place to offset plus their place among the first n
// numbers. It stops at the first number not found with status 1, leaving the earlier values
// already converted.
void SGVNOD(std::int32_t words, std::int32_t n, Vec<std::int32_t> numbers, std::int32_t offset,
            Vec<std::int32_t> values, std::int32_t& status) {
  status = 0;
  const Vec<std::int32_t> list = n > 0 ? numbers.tail(1, n) : Vec<std::int32_t>();
  LoopGuard guard("SGVNOD");
  for (std::int64_t i = 1; i <= words; ++i) {
    guard.tick();
    const std::int32_t q = position_in(list, values(i));
    if (q == 0) {
      status = 1;
      return;
    }
    values(i) = offset + q;
  }
}

// Takes the e links that list 224 left as four-word records at core(position). For each of the
// links first_link onward, it stores a direction flag in the link's first pair word: 1 when end
// (a, b) comes before or equals end (c, d) by submodel then node, else -1. For example, a = c = 2,
// b = 7, d = 5 gives -1. SFCUPD reads this flag later.
void SGTFLN(std::int32_t words_read, std::int64_t capacity, std::int32_t e, std::int64_t position, std::int32_t& status,
            std::int32_t first_link, std::int32_t m, Vec<std::int32_t> core) {
  status = 0;
  if (e <= 0) return;
  Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  const std::int64_t links = std::min<std::int64_t>(std::max(FLAGS.NumMassFlowLinks, 0), pairs.size() / 2);
  const std::int64_t words = 5 * static_cast<std::int64_t>(e);
  // Fails with status 1 and writes nothing unless words_read is exactly 4e, the 5e words fit both
  // capacity and core, and all e links lie inside the link arrays.
  if (words_read != 4 * e || words > capacity || position < 1 || position - 1 + words > core.size() || first_link < 1 ||
      static_cast<std::int64_t>(first_link) - 1 + e > links) {
    status = 1;
    return;
  }
  for (std::int64_t j = 1; j <= e; ++j) {
    const std::int64_t raw = position + 4 * (j - 1);
    const std::int32_t a = core(raw), b = core(raw + 1), c = core(raw + 2), d = core(raw + 3);
    pairs(2 * (first_link + j - 1) - 1) = (a < c || (a == c && d >= b)) ? 1 : -1;
  }
  std::int32_t st = 0;
  // The 4e words are copied to start e words further on, and SLKMOD then works on the 5e-word span
  // from position.
  DBCOPI(static_cast<std::int32_t>(core.size()), 4 * e, static_cast<std::int32_t>(position),
         static_cast<std::int32_t>(position + e), core, st);
  if (st == 0) SLKMOD(0, e + 1, first_link, capacity, e, m, core.tail(position, words), st);
  if (st != 0) status = 1;
}

// Resolves the ends in submodel m of the first records queue records, and re-sorts the queue only
// if some end changed.
void SLKNOD(std::int32_t records, std::int32_t m, Vec<std::int32_t> numbers, std::int32_t offset,
            Vec<std::int32_t> queue, std::int32_t& status) {
  status = 0;
  FluidNodes nodes{numbers, offset};
  bool resolved = false;
  Missing missing;
  if (!resolve_ends(queue, records, m, nodes, resolved, missing)) {
    status = 1;
    return;
  }
  if (resolved) sort_records(queue, records);
}

// Writes the node pairs of links whose two ends are both resolved. It walks five-word records from
// start and stops at the first record whose first submodel word is not 0.
void SFCUPD(Vec<std::int32_t> core, std::int64_t start, std::int32_t length) {
  Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  const std::int64_t links = pairs.size() / 2;
  LoopGuard guard("SFCUPD");
  for (std::int64_t rec = start; rec + 4 < start + length && core(rec) == 0; rec += 5) {
    guard.tick();
    const std::int32_t a = core(rec + 4);
    // Skips records already written (link number negated or absent) and records whose second end
    // still names a submodel.
    if (a <= 0 || core(rec + 2) > 0) continue;
    if (a > links) ERROR("SFCUPD");
    // The flag SGTFLN stored picks the order: 1 keeps the first end first and -1 swaps the ends.
    // For example, link 9 with flag 1 and ends 15 and 30 gets pairs(17) = 15 and pairs(18) = 30.
    const bool forward = pairs(2 * static_cast<std::int64_t>(a) - 1) == 1;
    pairs(2 * static_cast<std::int64_t>(a) - 1) = forward ? core(rec + 1) : core(rec + 3);
    pairs(2 * static_cast<std::int64_t>(a)) = forward ? core(rec + 3) : core(rec + 1);
    // The negated link number marks the record as written, so later calls skip it.
    core(rec + 4) = -a;
  }
}

// Converts submodel m's own link node pairs to global fluid indices and appends list 224's words
// as e five-word queue records. It then resolves every queue end in m, plus the ends of the new
// records in earlier submodels. SFCUPD then writes the pairs of links with both ends resolved. A
// failure reports through SETERX and sets status 1, leaving earlier steps in place.
void LOADUP(Mat<std::int32_t> list_directory, std::int32_t words_read, std::int32_t m, Vec<std::int32_t> core,
            Mat<std::int32_t> directory, std::int32_t& status) {
  status = 0;
  const std::int32_t ns = FLAGS.NumSubmodels;
  auto name_of = [](std::int32_t s) {
    return s >= 1 && s <= gar_modelnames.size() ? std::string(text_trimmed(gar_modelnames(s).view())) : std::string();
  };
  auto fail = [&](const std::string& problem, const std::string& info) {
    SETERX(problem + "@Loading the mass-flow links of submodel " + str(m) + " (" + name_of(m) + ")@" + info, 3, 1,
           "LOADUP");
    status = 1;
  };
  // Spans are read from column s to column s + 1, so columns m + 1 and ns + 1 must exist.
  if (directory.rows() < kDirectoryWords || m < 1 || m + 1 > directory.cols() || ns + 1 > directory.cols())
    return fail("Submodel " + str(m) + " is not in the model directory", "The directory is damaged");
  if (core.size() < kCoreHeaderWords) return fail("The dynamic core has no loader header", "It is damaged");
  const FluidNodes own = fluid_nodes_of(directory, m);
  const std::int32_t l0 = directory(kDirMassFlowLinks, m);
  const std::int32_t l1 = directory(kDirMassFlowLinks, m + 1);
  Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();

  // Own links: user node numbers to fluid indices.
  if (l0 < l1) {
    if (l0 < 0 || 2 * static_cast<std::int64_t>(l1) > pairs.size())
      return fail("Mass-flow links " + str(l0 + 1) + " to " + str(l1) + " are outside the link arrays",
                  "The model has " + str(pairs.size() / 2) + " mass-flow links");
    Vec<std::int32_t> values =
        pairs.tail(2 * static_cast<std::int64_t>(l0) + 1, 2 * static_cast<std::int64_t>(l1 - l0));
    for (std::int64_t i = 1; i <= values.size(); ++i) {
      // Each number is checked first so the report can name its link; for example, value 3 is in
      // the second pair, link l0 + 2. SGVNOD then converts the numbers in place.
      if (position_in(own.numbers, values(i)) == 0)
        return fail("Mass-flow link " + str(l0 + (i + 1) / 2) + " names node " + str(values(i)) +
                        ", which is not a fluid node of the submodel",
                    "The submodel has " + str(own.numbers.size()) + " fluid nodes");
    }
    std::int32_t st = 0;
    SGVNOD(static_cast<std::int32_t>(values.size()), static_cast<std::int32_t>(own.numbers.size()),
           own.numbers.size() > 0 ? own.numbers : Vec<std::int32_t>(), own.offset, values, st);
    if (st != 0) return fail("The node numbers of the submodel's mass-flow links cannot be converted", "");
  }

  // Links to other submodels (list 224).
  std::int32_t e = 0;
  const std::int64_t start = core(kCoreQueueStart);
  // List 224 is handled when words were read or when the list directory's entry for list 224 is
  // nonzero.
  if (words_read != 0 || (list_directory.cols() >= 224 && list_directory(2, 224) != 0)) {
    if (words_read < 0 || words_read % 4 != 0)
      return fail("List 224 (inter-model mass-flow links) holds " + str(words_read) + " words",
                  "Four words (submodel, node, submodel, node) per link");
    e = words_read / 4;
    const std::int64_t links = std::min<std::int64_t>(std::max(FLAGS.NumMassFlowLinks, 0), pairs.size() / 2);
    // The e links take link numbers l1 + 1 to l1 + e, right after m's own links, so they must fit
    // within the model's link count.
    if (static_cast<std::int64_t>(l1) + e > links)
      return fail("The submodel's " + str(e) + " links to other submodels take the links " + str(l1 + 1) + " to " +
                      str(static_cast<std::int64_t>(l1) + e),
                  "The model has " + str(links) + " mass-flow links");
    std::int32_t st = 0;
    // The capacity is five words per model link plus one, and the records start at the queue's
    // current end.
    SGTFLN(words_read, 5 * static_cast<std::int64_t>(std::max(FLAGS.NumMassFlowLinks, 0)) + 1, e,
           start + core(kCoreQueueLength), st, l1 + 1, m, core);
    if (st != 0)
      return fail("List 224 (inter-model mass-flow links) does not fit the queue of the dynamic core",
                  str(e) + " links need " + str(5 * static_cast<std::int64_t>(e)) + " words");
  }
  const std::int64_t first_new = start + core(kCoreQueueLength);
  // The queue grows by the new records and the directory's next column grows by e, so the next
  // submodel's links start after these.
  core(kCoreQueueLength) += 5 * e;
  directory(kDirMassFlowLinks, m + 1) = l1 + e;
  const std::int32_t records = core(kCoreQueueLength) / 5;
  if (records <= 0) return;
  Vec<std::int32_t> queue = core.tail(start, 5 * static_cast<std::int64_t>(records));

  // Every end of the new records names a submodel of the model, and the two
  // ends are two nodes.
  for (std::int64_t rec = first_new; rec < first_new + 5 * static_cast<std::int64_t>(e); rec += 5) {
    for (int end = 0; end < 2; ++end) {
      const std::int32_t s = core(rec + 2 * end);
      if (s >= 1 && s <= ns) continue;
      return fail("Inter-model mass-flow link " + str(core(rec + 4)) + " names submodel " + str(s) +
                      ", which the model does not have",
                  "Ends are given relative to the holding submodel; the model's submodels are 1 to " + str(ns));
    }
    if (core(rec) == core(rec + 2) && core(rec + 1) == core(rec + 3))
      return fail("Inter-model mass-flow link " + str(core(rec + 4)) + " joins node " + str(core(rec + 1)) +
                      " of submodel " + str(core(rec)) + " (" + name_of(core(rec)) + ") to itself",
                  "A mass-flow link joins two different fluid nodes");
  }

  auto report_missing = [&](const Missing& miss, std::int32_t s) {
    const std::int64_t rec = 5 * (miss.record - 1) + 1;
    // An earlier SFCUPD may have negated the link number, so its absolute value is reported.
    const std::int32_t link = queue(rec + 4) < 0 ? -queue(rec + 4) : queue(rec + 4);
    fail("Inter-model mass-flow link " + str(link) + " names node " + str(queue(rec + 2 * miss.end + 1)) +
             " of submodel " + str(s) + " (" + name_of(s) + "), which is not one of its fluid nodes",
         "Submodel " + str(s) + " has " + str(fluid_nodes_of(directory, s).numbers.size()) + " fluid nodes");
  };

  // Ends in submodels loaded before m (only the new records can have them).
  bool resolved = false;
  Missing missing;
  for (std::int64_t rec = first_new; rec < first_new + 5 * static_cast<std::int64_t>(e); rec += 5) {
    for (int end = 0; end < 2; ++end) {
      const std::int32_t s = core(rec + 2 * end);
      // Only ends in submodels loaded before m are resolved here. Ends in m are resolved below,
      // and ends in later submodels stay unresolved for now.
      if (s < 1 || s >= m) continue;
      const std::int64_t j = (rec - start) / 5 + 1;
      // resolve_ends sees a one-record view, so its record index is replaced by the record's place
      // in the whole queue; for example, start 100 and rec 110 give record 3.
      if (!resolve_ends(core.tail(rec, 5), 1, s, fluid_nodes_of(directory, s), resolved, missing)) {
        missing.record = j;
        return report_missing(missing, s);
      }
    }
  }

  // Ends in m (SLKNOD), then the node pairs that are complete.
  if (!resolve_ends(queue, records, m, own, resolved, missing)) return report_missing(missing, m);
  // The queue is sorted only when some end changed, then SFCUPD scans the whole queue.
  if (resolved) sort_records(queue, records);
  SFCUPD(core, start, core(kCoreQueueLength));
}

}  // namespace tna
