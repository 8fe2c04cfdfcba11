// Fluid conductor store: per-submodel builder, relocation with the placing of
// inter-model mass-flow links, and the iterator.
#include "store/pcs_fluid.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "store/list_loaders.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_shared.hpp"

namespace tna {
namespace {

using namespace pcs_shared;  // NOLINT(google-build-using-namespace)

// Returns the 1-based position that SOFNDI reports for number in numbers, or 0 when the list is
// empty or the number is not found; callers read 0 as "not among these nodes", and
// check_fluid_input makes the fluid list strictly ascending before any search.
std::int32_t position_in(Vec<std::int32_t> numbers, std::int32_t number) {
  // Guards the empty list so that SOFNDI is never called with a length of 0.
  if (numbers.size() < 1) return 0;
  std::int32_t st = 0, found = 0, place = 0;
  SOFNDI(numbers, static_cast<std::int32_t>(numbers.size()), number, st, found, place);
  return found ? place : 0;
}

// The magnitude of a stored number; -2147483648 has none and gives 0, which
// names no node, link or conductor (the checks refuse it before the builders).
std::int32_t magnitude(std::int32_t v) {
  if (v == std::numeric_limits<std::int32_t>::min()) return 0;
  return v < 0 ? -v : v;
}

// ---- per-submodel build ----

struct FluidInput {
  // Submodel number, kept with the input but not read by the builder.
  std::int32_t m = 0;
  Vec<std::int32_t> thermal;  // the submodel's thermal node numbers
  Vec<std::int32_t> fluid;    // its fluid node numbers
  Vec<std::int32_t> links;    // its own mass-flow link pairs (user numbers)
  // Count of the submodel's own mass-flow links, one pair of words in links per link.
  std::int32_t nmf = 0;
  // Pair lists by kind in the order linear, radiative, fluidic; a kind with a thermal-to-fluid
  // count of 0 keeps an empty list.
  Vec<std::int32_t> pairs[3];
  std::int32_t count[3] = {0, 0, 0};     // pairs scanned per kind (0 when the kind has no thermal-to-fluid ones)
  std::int32_t to_fluid[3] = {0, 0, 0};  // thermal-to-fluid counts

  // Pair k (counted from 1) occupies words 2k-1 and 2k; the index is formed in 64 bits so that 2k
  // cannot overflow.
  std::int32_t link_first(std::int32_t k) const { return links(2 * static_cast<std::int64_t>(k) - 1); }
  std::int32_t link_second(std::int32_t k) const { return links(2 * static_cast<std::int64_t>(k)); }
  std::int32_t first(int kind, std::int32_t k) const { return pairs[kind](2 * static_cast<std::int64_t>(k) - 1); }
  std::int32_t second(int kind, std::int32_t k) const { return pairs[kind](2 * static_cast<std::int64_t>(k)); }
};

// SPCS4: mass-flow link entries of fluid node number v; the cursor is kept from
// node to node. Returns the error count (5 per node that is not found).
std::int32_t SPCS4(const FluidInput& in, std::int32_t v, std::int32_t& cursor, BlockWriter& out) {
  LoopGuard guard("SPCS4");
  std::int32_t errors = 0;
  // Each node that is not found adds 5, so the loop stops after the third miss (5, 10, then 15 >
  // 10).
  for (std::int32_t k = 1; k <= in.nmf && errors <= 10; ++k) {
    guard.tick();
    std::int32_t other = 0;
    // The check keeps the links in ascending order of their first node and the fluid nodes are
    // visited in ascending order, so a node's links led by that node start at the cursor. A
    // first-node match there gives the second node and advances the cursor; past the cursor only a
    // second-node match counts.
    if (k == cursor) {
      if (in.link_first(k) == v) {
        other = in.link_second(k);
        cursor = k + 1;
      } else if (in.link_second(k) == v) {
        other = in.link_first(k);
      }
    } else if (in.link_second(k) == v) {
      other = in.link_first(k);
    }
    if (other == 0) continue;
    // The other end is looked up among the fluid nodes, and its position becomes the neighbour in
    // local numbering; the link number stays the local k.
    const std::int32_t q = position_in(in.fluid, magnitude(other));
    if (q == 0) {
      errors += 5;
      continue;
    }
    out.entry(q, k);
  }
  return errors;
}

// SPCS1: entries of one conductor kind of fluid node number v, the other node
// searched among the thermal nodes; `remaining` is the kind's thermal-to-fluid
// count, shared by all fluid nodes of the submodel. A fluidic pair whose second
// number is stored negative is matched by its magnitude (as the thermal
// builders do). Returns the error count.
std::int32_t SPCS1(const FluidInput& in, int kind, std::int32_t v, std::int32_t sign, std::int32_t& cursor,
                   std::int32_t& remaining, BlockWriter& out) {
  LoopGuard guard("SPCS1");
  std::int32_t errors = 0;
  // remaining is the kind's thermal-to-fluid count, shared by all fluid nodes. Each placed entry
  // lowers it by one, so once every such conductor is placed, later nodes scan nothing.
  for (std::int32_t k = 1; k <= in.count[kind] && errors <= 10 && remaining > 0; ++k) {
    guard.tick();
    const std::int32_t a = in.first(kind, k);
    const std::int32_t b = in.second(kind, k);
    // Only the second number may be stored negative (fluidic pairs), so it is compared by
    // magnitude.
    const bool second_is_v = magnitude(b) == v;
    std::int32_t other = 0;
    // Before the cursor only the second node is matched. From the cursor on, a first node equal to
    // v also yields the second node, and a match exactly at the cursor moves the cursor on.
    if (k < cursor) {
      if (second_is_v) other = a;
    } else if (a == v) {
      // For fluidic pairs sign is -1. For example, pair k=3 with a=7 (fluid) and b=12 gives
      // other=-12 and the entry (pos of 12, -3); with b stored as -12, other=12 gives (pos of 12,
      // +3).
      other = b * sign;
      if (k == cursor) cursor = k + 1;
    } else if (second_is_v) {
      other = a;
    }
    if (other == 0) continue;
    // The neighbour is searched among the thermal nodes by magnitude, while the sign of other
    // decides the sign of the stored number.
    const std::int32_t q = position_in(in.thermal, magnitude(other));
    if (q == 0) {
      errors += 5;
      continue;
    }
    out.entry(q, other < 0 ? -k : k);
    --remaining;
  }
  return errors;
}

// Writes every fluid node's block in order: the link entries and a closer, then for each kind the
// conductor entries and one 0. Every node's local start, counted from the block's first word, goes
// into local_starts.
std::int32_t SFPCS(const FluidInput& in, Vec<std::int32_t> local_starts, BlockWriter& out) {
  LoopGuard guard("SFPCS");
  std::int32_t link_cursor = 1;
  std::int32_t cursor[3] = {1, 1, 1};
  std::int32_t remaining[3] = {in.to_fluid[0], in.to_fluid[1], in.to_fluid[2]};
  constexpr std::int32_t sign[3] = {+1, +1, -1};
  std::int32_t errors = 0;
  // Stops building once the error count passes 10, matching the limit inside the two helpers.
  for (std::int64_t i = 1; i <= in.fluid.size() && errors <= 10; ++i) {
    guard.tick();
    const std::int32_t v = in.fluid(i);
    local_starts(i) = out.length() + 1;
    if (in.nmf > 0) errors += SPCS4(in, v, link_cursor, out);
    out.closer();
    for (int kind = 0; kind < 3; ++kind) {
      // A kind with no thermal-to-fluid conductors is not scanned at all; its section is just the
      // closing 0.
      if (in.to_fluid[kind] > 0) errors += SPCS1(in, kind, v, sign[kind], cursor[kind], remaining[kind], out);
      out.word(0);
    }
  }
  // With clean input every link is met at its first node, so the link cursor must end one past the
  // last link. Anything else is reported as an internal error of 5.
  if (errors == 0 && in.nmf > 0 && link_cursor != in.nmf + 1) errors = 5;
  // Every counted conductor must have received exactly one entry at its fluid end, leaving each
  // remaining count at 0.
  for (int kind = 0; kind < 3 && errors == 0; ++kind)
    if (remaining[kind] != 0) errors = 5;
  return errors;
}

// Checks what the builder relies on and counts the block's words.
std::string check_fluid_input(const FluidInput& in, std::int64_t& block_words) {
  // Strictly ascending fluid numbers are required by the searches and by the builders'
  // node-by-node cursors.
  for (std::int64_t i = 2; i <= in.fluid.size(); ++i)
    if (in.fluid(i) <= in.fluid(i - 1))
      return "Fluid node numbers are not ascending and unique at node " + str(in.fluid(i));
  std::int64_t entries = 0;
  std::int32_t last_first = 0;
  for (std::int32_t k = 1; k <= in.nmf; ++k) {
    const std::int32_t a = in.link_first(k);
    const std::int32_t b = in.link_second(k);
    // Nonpositive numbers are never searched and count as "not a fluid node".
    const std::int32_t pa = a > 0 ? position_in(in.fluid, a) : 0;
    const std::int32_t pb = b > 0 ? position_in(in.fluid, b) : 0;
    const std::string what = "Mass-flow link " + str(k) + " (nodes " + str(a) + ", " + str(b) + ")";
    if (pa == 0) return what + ": node " + str(a) + " is not a fluid node of the submodel";
    if (pb == 0) return what + ": node " + str(b) + " is not a fluid node of the submodel";
    if (pa == pb) return what + ": both ends are the same node";
    // Positions of first nodes may repeat (several links from one node) but must not fall, which
    // is what the link cursor in SPCS4 relies on.
    if (pa < last_first) return what + ": the links are not in ascending order of their first node";
    last_first = pa;
    // A link gives two entries, one in the block of each end.
    entries += 2;
  }
  for (int kind = 0; kind < 3; ++kind) {
    std::int32_t joined = 0;
    for (std::int32_t k = 1; k <= in.count[kind]; ++k) {
      const std::int32_t a = in.first(kind, k);
      // The most negative value has no magnitude and would turn into 0, so it is refused here
      // rather than being matched as node 0.
      if (in.second(kind, k) == std::numeric_limits<std::int32_t>::min())
        return std::string(kKindName[kind]) + " conductor " + str(k) + ": second node number " +
               str(in.second(kind, k)) + " is not a node number";
      const std::int32_t b = magnitude(in.second(kind, k));
      const bool fa = a > 0 && position_in(in.fluid, a) > 0;
      const bool fb = b > 0 && position_in(in.fluid, b) > 0;
      // Conductors between two thermal nodes have no place in the fluid store and are ignored.
      if (!fa && !fb) continue;
      const std::string what =
          std::string(kKindName[kind]) + " conductor " + str(k) + " (nodes " + str(a) + ", " + str(b) + ")";
      if (fa && fb) return what + " joins two fluid nodes";
      const std::int32_t other = fa ? b : a;
      if (other <= 0 || position_in(in.thermal, other) == 0)
        return what + ": node " + str(other) + " is not a thermal node of the submodel";
      ++joined;
    }
    // The counts from the identification record drive the builder's remaining counters, so they
    // must equal what the pair lists actually hold.
    if (joined != in.to_fluid[kind])
      return std::string(kKindName[kind]) + " conductors joining a thermal and a fluid node: " + str(joined) +
             " in the pair list, " + str(in.to_fluid[kind]) + " in the identification record";
    entries += joined;
  }
  // Each node takes 5 fixed words (the two-word closer and three zeros), and each entry takes 2.
  // For example, 3 nodes, 2 links and 1 conductor give 15 + 2·5 = 25 words.
  block_words = 5 * in.fluid.size() + 2 * entries;
  return {};
}

// ---- the mass-flow link queue in the integer dynamic core ----

class Queue {
 public:
  // A view of the integer dynamic core whose header words give the queue's first word and its
  // length. The queue is made of 5-word records, and the view's words are written in place.
  explicit Queue(Vec<std::int32_t> core) : core_(core) {}
  bool valid() const {
    if (core_.size() < kCoreHeaderWords) return false;
    const std::int64_t start = core_(kCoreQueueStart), length = core_(kCoreQueueLength);
    // The queue must start within the core, hold whole records and end no later than the core's
    // last word.
    return start >= 1 && length >= 0 && length % 5 == 0 && start - 1 + length <= core_.size();
  }
  std::int64_t start() const { return core_(kCoreQueueStart); }
  std::int32_t records() const { return core_(kCoreQueueLength) / 5; }
  // Both the record and the word are counted from 1, and a reference is returned so that
  // place_ready can rewrite the first record in the core.
  std::int32_t& word(std::int64_t record, int k) const { return core_(start() + 5 * (record - 1) + k - 1); }
  // Word 2 of the first record when it is ready (word 1 = 0), else 0.
  std::int32_t ready() const { return records() > 0 && word(1, 1) == 0 ? word(1, 2) : 0; }
  // Drops the first record by moving the start on by 5 words; the words themselves are left where
  // they are.
  void pop_front() const {
    core_(kCoreQueueStart) += 5;
    core_(kCoreQueueLength) -= 5;
  }
  // SOMSRT is called only when at least two records remain; place_ready calls this after rewriting
  // the first record in place.
  void sort_first() const {
    if (records() > 1) SOMSRT(static_cast<std::int32_t>(start()), 0, records(), core_);
  }

 private:
  Vec<std::int32_t> core_;
};

// Where SADFLN's entries go: appended at the end of the store (the node being
// relocated) or inserted at the end of an already relocated node's section 1.
struct Placement {
  // View of the store limited to the usable length, so writes never pass len_pcs_fluid.
  Vec<std::int32_t> store;  // gar_pcsfluid up to the usable length
  // Refers to the caller's length, so every placement moves the caller's count of used words.
  std::int32_t& length;     // words in use
  std::int32_t status = 0;  // 1 full, 3 inconsistent
  std::string fault;

  // Writes (neighbour, number) for node g; returns the neighbour word's position, 0 on failure.
  virtual std::int64_t put(std::int32_t g, std::int32_t neighbour, std::int32_t number) = 0;
  // Copying is deleted because the length member refers to the caller's counter.
  Placement(Vec<std::int32_t> s, std::int32_t& len) : store(s), length(len) {}
  virtual ~Placement() = default;
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
};

struct AppendPlacement : Placement {
  using Placement::Placement;
  std::int64_t put(std::int32_t, std::int32_t neighbour, std::int32_t number) override {
    // A full store sets status 1 and writes nothing.
    if (length + 2 > store.size()) {
      status = 1;
      fault = "The fluid conductor store is full: LenPCSFluid is " + str(store.size());
      return 0;
    }
    store(length + 1) = neighbour;
    store(length + 2) = number;
    length += 2;
    // Returns the position of the neighbour word. For example, length 10 becomes 12 after writing
    // words 11 and 12, and 11 is returned.
    return length - 1;
  }
};

// Inserts at the end of section 1 of a node among fluid nodes 1..relocated,
// whose blocks lie in 1..length in their relocated form.
struct InsertPlacement : Placement {
  InsertPlacement(Vec<std::int32_t> s, std::int32_t& len, Vec<std::int32_t> starts_, std::int32_t relocated_,
                  Queue queue_)
      : Placement(s, len), starts(starts_), relocated(relocated_), queue(queue_) {}
  // Global node starts, shifted whenever words are inserted before them.
  Vec<std::int32_t> starts;
  // Fluid nodes 1..relocated are the only ones that can receive an insertion.
  std::int32_t relocated;
  // Held so that placeholder positions recorded in queue records can follow an insertion.
  Queue queue;

  // Position of the closer of node f's section 1, 0 when the block is malformed.
  std::int64_t closer_of(std::int32_t f) const {
    // Walks the entries two words at a time from the node's start. A negative word followed by 0
    // is the closer; a neighbour of 0, or a negative one other than the -1 placeholder, means the
    // block is malformed. The guard bounds the walk by the store's size.
    std::int64_t p = starts(f);
    LoopGuard guard("SADFLN", store.size() + 2);
    while (true) {
      guard.tick();
      if (p < 1 || p + 1 > length) return 0;
      const std::int32_t x = store(p);
      // A placeholder (-1, link) is never taken for the closer, because its link number is at
      // least 1.
      if (x < 0 && store(p + 1) == 0) return p;
      if (x == 0 || (x < 0 && x != -1)) return 0;
      p += 2;
    }
  }

  std::int64_t put(std::int32_t g, std::int32_t neighbour, std::int32_t number) override {
    if (g < 1 || g > relocated) {
      status = 3;
      fault = "A link is due at fluid node " + str(g) + ", which is not relocated yet";
      return 0;
    }
    const std::int64_t at = closer_of(g);
    if (at == 0) {
      status = 3;
      fault = "Section 1 of fluid node " + str(g) + " is not in its relocated form";
      return 0;
    }
    // The capacity is checked only after the closer has been found, so a malformed block is
    // reported as status 3, not as a full store.
    if (length + 2 > store.size()) {
      status = 1;
      fault = "The fluid conductor store is full: LenPCSFluid is " + str(store.size());
      return 0;
    }
    // Moves the words at..length up by two, starting at the top so that no word is overwritten
    // before it has been moved.
    for (std::int64_t k = length; k >= at; --k) store(k + 2) = store(k);
    length += 2;
    // Only starts lying behind the insertion point move; node g's own start is at or before it.
    for (std::int32_t f = 1; f <= relocated; ++f) {
      if (starts(f) > at) starts(f) += 2;
    }
    // Every relocated closer's jump word is rewritten to point at its 0. For example, a closer of
    // g found at 40 now sits at 42, and its jump becomes -43.
    for (std::int32_t f = 1; f <= relocated; ++f) {
      const std::int64_t c = f == g ? at + 2 : closer_of(f);
      if (c == 0) {
        status = 3;
        fault = "Section 1 of fluid node " + str(f) + " is not in its relocated form";
        return 0;
      }
      store(c) = static_cast<std::int32_t>(-(c + 1));
    }
    // A record holding a placeholder position p = -w3 behind the insertion point gets w3 lowered
    // by 2, so it still names p + 2. The word at the insertion point itself was the closer, never
    // a placeholder.
    for (std::int32_t j = 1; j <= queue.records(); ++j) {
      std::int32_t& w3 = queue.word(j, 3);
      if (w3 < 0 && -static_cast<std::int64_t>(w3) > at) w3 -= 2;
    }
    // The new entry takes the closer's old two words, right after the node's existing link
    // entries.
    store(at) = neighbour;
    store(at + 1) = number;
    return at;
  }
};

// The body of SADFLN: places the records ready at g. Returns false on failure
// (the placement's status and fault say why).
bool place_ready(std::int32_t g, Queue queue, Placement& place) {
  LoopGuard guard("SADFLN");
  // The global link pair list, indexed by the link number held in record word 5.
  Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
  const std::int64_t links = pairs.size() / 2;
  // ready() gives 0 when the first record is not due, so g > 0 keeps a call with g = 0 from
  // looping on that 0.
  while (queue.ready() == g && g > 0) {
    guard.tick();
    const std::int32_t w2 = queue.word(1, 2), w3 = queue.word(1, 3), w4 = queue.word(1, 4), w5 = queue.word(1, 5);
    const std::int32_t link = magnitude(w5);
    // Word 5's magnitude must name a link in the global list, and word 4 a fluid node number of at
    // least 1.
    if (link < 1 || link > links || w4 < 1) {
      place.status = 3;
      place.fault = "A queue record names link " + str(w5) + " and node " + str(w4);
      return false;
    }
    // The other end has been placed already and its placeholder (-1, link) sits at p. That end
    // gets g as its neighbour, the record leaves the queue, and g receives the entry (w4, link).
    if (w3 < 0) {
      const std::int64_t p = -static_cast<std::int64_t>(w3);
      if (p + 1 > place.length || place.store(p) != -1 || place.store(p + 1) != link) {
        place.status = 3;
        place.fault = "The placeholder of link " + str(link) + " is not at word " + str(p);
        return false;
      }
      queue.pop_front();
      place.store(p) = g;
      if (place.put(g, w4, link) == 0) return false;
    } else {
      // First end of the link: a placeholder (-1, link) is written at g. The record is then
      // rewritten so that word 2 names w4 (the node where it becomes due), word 3 the placeholder
      // position and word 4 the node g that completes it.
      const std::int64_t p = place.put(g, -1, link);
      if (p == 0) return false;
      queue.word(1, 1) = w3;
      queue.word(1, 2) = w4;
      queue.word(1, 3) = static_cast<std::int32_t>(-p);
      queue.word(1, 4) = w2;
      // Only for a positive word 5, the link's first node number in the global pair list is
      // negated; the link number itself comes from the magnitude of word 5 in both cases.
      if (w5 > 0) pairs(2 * static_cast<std::int64_t>(link) - 1) = -pairs(2 * static_cast<std::int64_t>(link) - 1);
      queue.sort_first();
    }
  }
  return true;
}

// Every detail message carries the SFLPCS prefix and is reported through SETERX with severity 3.
void detail(const std::string& text) { SETERX("SFLPCS: " + text, 3, 1, "SFLPCS"); }

}  // namespace

// ---------------------------------------------------------------- SFPCSA

void SFPCSA(Mat<std::int32_t> list_directory, std::int32_t linear_pair_words, std::int32_t radiative_pair_words,
            std::int32_t fluidic_pair_words, Mat<std::int32_t> directory, std::int32_t m, std::int32_t linear_to_fluid,
            std::int32_t radiative_to_fluid, std::int32_t fluidic_to_fluid, Vec<std::int32_t> core,
            std::int32_t& fluid_length, std::int32_t& block_flag, std::int32_t& block_length, std::int32_t& status) {
  (void)list_directory;
  (void)core;
  // Outputs are cleared first, so every early return leaves no block and a status of 0 unless fail
  // sets one.
  status = 0;
  block_flag = 0;
  block_length = 0;
  auto fail = [&](std::int32_t code, const std::string& reason) {
    status = code;
    report_store_failure("FPCS", "SFPCSA", m, reason);
  };
  if (!column_ok(directory, m)) return fail(5, "Submodel " + str(m) + " is not in the model directory");
  // The directory holds offsets per submodel, and a count is the next column minus this one. For
  // example, fluid offsets 4 and 7 give f0 = 4 and nf = 3, that is fluid nodes 5..7.
  const std::int64_t t0 = directory(kDirThermalNodes, m);
  const std::int64_t n = directory(kDirThermalNodes, m + 1) - t0;
  const std::int64_t f0 = directory(kDirFluidNodes, m);
  const std::int64_t nf = directory(kDirFluidNodes, m + 1) - f0;
  const std::int64_t l0 = directory(kDirMassFlowLinks, m);
  const std::int64_t nmf = directory(kDirMassFlowLinks, m + 1) - l0;
  if (t0 < 0 || n < 0 || t0 + n > gar_thermalnodenums.size())
    return fail(5, "Thermal nodes " + str(t0 + 1) + " to " + str(t0 + n) + " are outside the node arrays");
  if (f0 < 0 || nf < 0 || f0 + nf > gar_fluidnodenums.size() || f0 + nf > gar_pcsptrsfluid.size())
    return fail(5, "Fluid nodes " + str(f0 + 1) + " to " + str(f0 + nf) + " are outside the node arrays");
  if (l0 < 0 || nmf < 0 || 2 * (l0 + nmf) > gar_massflowlinkcondnodepairs.size())
    return fail(5, "Mass-flow links " + str(l0 + 1) + " to " + str(l0 + nmf) + " are outside the link arrays");
  if (linear_to_fluid < 0 || radiative_to_fluid < 0 || fluidic_to_fluid < 0)
    return fail(5, "Negative count of conductors joining thermal and fluid nodes");
  const std::int64_t t = static_cast<std::int64_t>(linear_to_fluid) + radiative_to_fluid + fluidic_to_fluid;
  // This returns with status 0 and no block; the relocation later gives each fluid node its
  // five-word empty block.
  if (nmf == 0 && t < 1) return;  // no block: relocation gives every fluid node its empty block
  if (nf == 0) return fail(5, "The submodel has mass-flow links or conductors to fluid nodes but no fluid nodes");

  FluidInput in;
  in.m = m;
  // Each view covers exactly the submodel's own range, so positions found in it are local node
  // numbers counted from 1.
  in.thermal = gar_thermalnodenums.vec().tail(t0 + 1, n);
  in.fluid = gar_fluidnodenums.vec().tail(f0 + 1, nf);
  in.links = gar_massflowlinkcondnodepairs.vec().tail(2 * l0 + 1, 2 * nmf);
  in.nmf = static_cast<std::int32_t>(nmf);
  const std::int32_t words[3] = {linear_pair_words, radiative_pair_words, fluidic_pair_words};
  const std::int32_t counts[3] = {linear_to_fluid, radiative_to_fluid, fluidic_to_fluid};
  const Vec<std::int32_t> arrays[3] = {gar_linearcondnodepairs.vec(), gar_radiativecondnodepairs.vec(),
                                       gar_fluidiccondnodepairs.vec()};
  for (int kind = 0; kind < 3; ++kind) {
    in.to_fluid[kind] = counts[kind];
    if (counts[kind] < 1) continue;
    // A pair list must hold whole pairs and fit within its array; the check is made only for kinds
    // with a nonzero count.
    if (words[kind] < 0 || words[kind] % 2 != 0 || words[kind] > arrays[kind].size())
      return fail(5, std::string(kKindName[kind]) + " node-pair list of " + str(words[kind]) +
                         " words is not a whole number of pairs within its array of " + str(arrays[kind].size()) +
                         " words");
    in.pairs[kind] = arrays[kind].tail(1, words[kind]);
    in.count[kind] = words[kind] / 2;
  }

  // Everything is checked and sized before a single word is written to the store.
  std::int64_t block_words = 0;
  const std::string problem = check_fluid_input(in, block_words);
  if (!problem.empty()) return fail(5, problem);
  const std::int64_t capacity = gar_pcsfluid.size();
  if (fluid_length < 0 || fluid_length + block_words > capacity)
    return fail(5, "The fluid conductor store needs " + str(static_cast<std::int64_t>(fluid_length) + block_words) +
                       " words, LenPCSFluid is " + str(capacity));
  // The writer covers exactly the computed block size, so a miscount shows up as overflow or a
  // length mismatch.
  BlockWriter out(gar_pcsfluid.vec().tail(fluid_length + 1, block_words));
  const std::int32_t errors = SFPCS(in, gar_pcsptrsfluid.vec().tail(f0 + 1, nf), out);
  // With checked input these internal errors do not occur; they still fail with the helpers' error
  // count, or with 5.
  if (errors != 0 || out.overflow() || out.length() != block_words)
    return fail(errors != 0 ? errors : 5, "Internal inconsistency while building the fluid node blocks");
  block_length = out.length();
  fluid_length += block_length;
  if (block_length > 0) block_flag = 1;
}

// ---------------------------------------------------------------- SFLPCS / SADFLN

void SADFLN(std::int32_t len_pcs_fluid, std::int32_t g, Vec<std::int32_t> core, std::int32_t& next_ready,
            std::int32_t& fluid_length, std::int32_t& status) {
  status = 0;
  const Queue queue(core);
  if (!queue.valid()) {
    detail("The mass-flow link queue lies outside the dynamic core");
    status = 3;
    return;
  }
  // The usable length is len_pcs_fluid clamped to between 0 and the array's size.
  AppendPlacement place(
      gar_pcsfluid.vec().tail(1, std::min<std::int64_t>(std::max(len_pcs_fluid, 0), gar_pcsfluid.size())),
      fluid_length);
  if (!place_ready(g, queue, place)) {
    detail(place.fault);
    status = place.status;
  }
  // Set even after a failure, so the caller always sees the state of the queue's first record.
  next_ready = queue.ready();
}

void SFLPCS(std::int32_t fluid_block_flag, std::int32_t fluid_block_length, Mat<std::int32_t> directory, std::int32_t m,
            Vec<std::int32_t> core, std::int32_t len_pcs_fluid, std::int32_t& fluid_length, std::int32_t& status) {
  status = 0;
  // A bad directory column gives -1 without a detail message.
  if (!column_ok(directory, m)) {
    status = -1;
    return;
  }
  const std::int64_t t0 = directory(kDirThermalNodes, m);
  const std::int64_t n = directory(kDirThermalNodes, m + 1) - t0;
  // f0 is both this submodel's fluid offset and the count of fluid nodes already relocated by
  // earlier submodels.
  const std::int32_t f0 = directory(kDirFluidNodes, m);
  const std::int64_t nf = directory(kDirFluidNodes, m + 1) - f0;
  const std::int64_t l0 = directory(kDirMassFlowLinks, m);
  const std::int64_t block = fluid_block_flag != 0 ? fluid_block_length : 0;
  const std::int64_t capacity = std::min<std::int64_t>(std::max(len_pcs_fluid, 0), gar_pcsfluid.size());
  // The local block must end at fluid_length within the usable store, and the submodel's starts
  // must fit in gar_pcsptrsfluid.
  if (block < 0 || fluid_length < block || fluid_length > capacity || f0 < 0 || nf < 0 ||
      f0 + nf > gar_pcsptrsfluid.size()) {
    status = -1;
    return;
  }
  const Queue queue(core);
  if (!queue.valid()) {
    detail("The mass-flow link queue lies outside the dynamic core");
    status = 3;
    return;
  }
  Vec<std::int32_t> store = gar_pcsfluid.vec().tail(1, capacity);
  Vec<std::int32_t> starts = gar_pcsptrsfluid.vec();

  // The local block goes through a buffer of exactly its size.
  std::vector<std::int32_t> buffer(static_cast<std::size_t>(block));
  // The local block is the last thing in the store; base is the word just before it.
  const std::int64_t base = fluid_length - block;
  // Copied out because the global form is written from base + 1 over the same words and can grow
  // through insertions and appended links.
  for (std::int64_t k = 0; k < block; ++k) buffer[static_cast<std::size_t>(k)] = store(base + 1 + k);
  // Reads the buffer with positions counted from 1, matching the local starts.
  auto at = [&](std::int64_t pos) { return buffer[static_cast<std::size_t>(pos - 1)]; };

  // Check the block's form before anything is written: section 1 holds fluid
  // neighbours, sections 2-4 thermal ones.
  std::int64_t entries = 0;
  // The built form has 4 sections; section 1 neighbours may range up to nf, and the others up to
  // n.
  std::string fault = check_block_form(
      at, block, nf, [&](std::int64_t i) { return starts(f0 + i); }, 4,
      [&](int section) { return section == 1 ? nf : n; }, [&](std::int64_t i) { return "fluid node " + str(f0 + i); },
      "SFLPCS", 5, entries);
  if (block > 0 && nf == 0) fault = "a block without fluid nodes";
  if (!fault.empty()) {
    detail("Fluid block of model " + str(m) + " is not in its built form@" + fault);
    status = 3;
    return;
  }
  // The old block words are cleared once they are safe in the buffer, and writing starts again
  // from base.
  for (std::int64_t k = base + 1; k <= fluid_length; ++k) store(k) = 0;
  std::int32_t len = static_cast<std::int32_t>(base);

  // Links due at nodes of submodels relocated before this one.
  {
    // Insertions can only land in nodes 1..f0, which lie in 1..len; the cleared words above len
    // are simply shifted along.
    InsertPlacement place(store, len, starts, f0, queue);
    LoopGuard guard("SFLPCS");
    while (status == 0) {
      guard.tick();
      const std::int32_t ready = queue.ready();
      // A record due at this submodel's nodes (above f0) is left for the node loop below.
      if (ready < 1 || ready > f0) break;
      // On failure the status is set, and the while condition ends the loop.
      if (!place_ready(ready, queue, place)) {
        detail(place.fault);
        status = place.status;
      }
    }
  }

  // This submodel's nodes.
  bool full = false;
  // At capacity nothing more is written; full records the shortfall and is reported once after the
  // loop.
  auto put = [&](std::int32_t w) {
    if (len >= capacity) {
      full = true;
      return;
    }
    store(++len) = w;
  };
  // Adds the offset to the magnitude and keeps the sign, so a conductor's direction survives. For
  // example, c = -3 with offset 10 gives -13.
  auto number = [](std::int32_t c, std::int64_t offset) {
    const std::int64_t v = magnitude(c) + offset;
    return static_cast<std::int32_t>(c < 0 ? -v : v);
  };
  // Copies one section of the built block from pos (following jump words) up
  // to its closing 0, renumbering neighbours and conductors into the model's
  // numbering; pos is left after the closing 0.
  auto copy_section = [&](std::int64_t& pos, std::int64_t neighbour_offset, std::int64_t number_offset) {
    // The block passed its check: every section closes within it.
    LoopGuard guard("SFLPCS", block + 5);
    // Every entry is copied, with the neighbour shifted by the node offset and the number by the
    // kind's offset.
    walk_section(at, block, pos, guard, [&](std::int64_t p) {
      put(static_cast<std::int32_t>(at(p) + neighbour_offset));
      put(number(at(p + 1), number_offset));
      return true;
    });
  };
  for (std::int64_t i = 1; i <= nf && status == 0 && !full; ++i) {
    const std::int32_t g = f0 + static_cast<std::int32_t>(i);
    // The local start counts from the block's first word, which is also the buffer's word 1;
    // without a block, old is 0 and all sections stay empty.
    const std::int64_t old = block > 0 ? starts(g) : 0;
    starts(g) = len + 1;
    const std::int32_t ready = queue.ready();
    std::int64_t pos = old;
    // Own links come first: neighbours are shifted by the fluid offset and link numbers by the
    // submodel's link offset.
    if (old != 0) copy_section(pos, f0, l0);
    // Inter-model links due at this node follow the own links, before the closer.
    if (g == ready && !full) {
      AppendPlacement place(store, len);
      if (!place_ready(g, queue, place)) {
        // A full store is noted so that the loop stops and status 1 is given; any other failure is
        // reported at once.
        if (place.status == 1) {
          full = true;
        } else {
          detail(place.fault);
          status = place.status;
          break;
        }
      }
    }
    // With len = L the jump word goes to L + 1 and the 0 to L + 2, so -(L + 2) points at that 0.
    put(-(len + 2));
    put(0);
    for (int s = 0; s < 3; ++s) {
      // Thermal neighbours are shifted by the thermal offset, and numbers by the directory word of
      // the matching kind.
      if (old != 0) copy_section(pos, t0, directory(kSectionDirWord[s], m));
      put(0);
    }
  }
  if (full) {
    detail("Fluid conductor store is too small@Model " + str(m) + " needs more than its " + str(capacity) +
           " words (LenPCSFluid)");
    status = 1;
    return;
  }
  if (status != 0) return;
  // Nothing may stay due at a node that has been relocated.
  const std::int32_t ready = queue.ready();
  // Any record still due at a fluid node up to f0 + nf means a link end was never placed.
  if (ready >= 1 && ready <= f0 + nf) {
    detail("A mass-flow link stays due at fluid node " + str(ready) + " after its relocation");
    status = 3;
    return;
  }
  // The length is committed only on success; after a failure the caller's fluid_length is
  // unchanged.
  fluid_length = len;
}

// ---------------------------------------------------------------- SFUNPK

void SFUNPK(std::int32_t include, std::int32_t f, TextVec statuses, Vec<std::int32_t> store, Vec<std::int32_t> starts,
            std::int32_t& section, std::int32_t& cursor, std::int32_t& number, std::int32_t& neighbour) {
  // With cursor 0 the walk starts at node f's block in section 1; otherwise the cursor is the last
  // entry's neighbour word, and the next entry starts two words on.
  std::int64_t pos;
  if (cursor == 0) {
    if (f < 1 || f > starts.size()) ERROR("SFUNPK");
    section = 1;
    pos = starts(f);
  } else {
    pos = static_cast<std::int64_t>(cursor) + 2;
  }
  // The guard's bound of the store size plus 5 stops a walk that never closes.
  LoopGuard guard("SFUNPK", store.size() + 5);
  while (true) {
    // The callback returns true to pass an entry over; the first entry for which it returns false
    // stops the walk with pos at it.
    const SectionEnd end = walk_section(store, store.size(), pos, guard, [&](std::int64_t p) {
      const std::int32_t x = store(p);
      // Thermal neighbours of status "X" are passed over.
      return section >= 2 && include == 0 && x <= statuses.size() && statuses(x)[0] == 'X';
    });
    if (end == SectionEnd::kStopped) {
      cursor = static_cast<std::int32_t>(pos);
      neighbour = store(pos);
      number = store(pos + 1);
      return;
    }
    // Anything but a stop or a closing 0 means the walk left the block.
    if (end != SectionEnd::kClosed) ERROR("SFUNPK");
    // pos already lies past the closing 0, so the next section's walk starts there.
    ++section;
    // Past section 4 the block is done; cursor and neighbour come back 0 and section is left at 5.
    if (section > 4) {
      neighbour = 0;
      cursor = 0;
      return;
    }
  }
}

}  // namespace tna
