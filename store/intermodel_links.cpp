// Inter-model conductor links: reading, resolution, chains and the transfer
// into both conductor stores.
#include "store/intermodel_links.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "runtime/units.hpp"
#include "store/list_loaders.hpp"
#include "store/mdb_records.hpp"
#include "store/model_directory.hpp"
#include "store/model_load.hpp"

namespace tna {
namespace {

std::string str(std::int64_t v) { return std::to_string(v); }

// Names of the three link tables in table order 0 .. 2, used in messages.
constexpr const char* kTableKind[3] = {"linear", "radiative", "fluidic"};
// Directory word of each table's conductor kind.
constexpr std::int32_t kTableDirWord[3] = {kDirLinear, kDirRadiative, kDirFluidic};

// A sum outside int32 becomes the int32 minimum, which SLKALL's check of 1 .. ns then refuses,
// rather than a wrapped value that might pass.
std::int32_t submodel_word(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The 1-based place that SOFNDI finds, or 0 when the number is absent; an empty list is answered
// without calling SOFNDI.
std::int32_t position_in(Vec<std::int32_t> numbers, std::int32_t number) {
  if (numbers.size() < 1) return 0;
  std::int32_t st = 0, found = 0, place = 0;
  SOFNDI(numbers, static_cast<std::int32_t>(numbers.size()), number, st, found, place);
  return found ? place : 0;
}

// The three link tables as the loader left them.
struct Table {
  // start is the core word of record 1 and records the count of five-word records.
  std::int64_t start = 0;
  std::int64_t records = 0;
};

// The first six core words hold each table's start and length in words. A length must be a
// multiple of 5 and a non-empty table must lie inside the core: start 101 with length 15 gives 3
// records in words 101 .. 115.
bool tables_of(Vec<std::int32_t> core, Table (&tables)[3]) {
  if (core.size() < kCoreHeaderWords) return false;
  for (int t = 0; t < 3; ++t) {
    const std::int64_t start = core(2 * t + 1), length = core(2 * t + 2);
    if (length < 0 || length % 5 != 0 || (length > 0 && (start < 1 || start - 1 + length > core.size()))) return false;
    tables[t] = {start, length / 5};
  }
  return true;
}

// Record j begins 5 (j - 1) words after start: j = 3 with start 101 is word 111.
std::int64_t record_at(const Table& t, std::int64_t j) { return t.start + 5 * (j - 1); }

std::string file_name(int unit) {
  std::string path = io::unit_path(unit);
  return path.empty() ? std::string("(not open)") : path;
}

// The submodel that holds conductor k of the table's kind (0 when none).
std::int32_t holder_of(int table, std::int32_t k) {
  std::int32_t m = 0;
  // The sign of k is dropped first, since SLKMOD may store a conductor number negated when it
  // swapped the ends.
  SUBMDE(k < 0 ? -static_cast<std::int64_t>(k) : k, kTableDirWord[table], m);
  return m;
}

std::string submodel_name(std::int32_t m) {
  if (m >= 1 && m <= gar_modelnames.size()) return std::string(gar_modelnames(m).view());
  return std::string(24, ' ');
}

// Two messages: the problem at severity 3, then at severity 4 the loading error of submodel m for
// the link update; status becomes 1.
void refuse_link(std::int32_t m, const std::string& problem, const std::string& info, std::int32_t& status) {
  SETERX(problem + "@Resolving the conductors between submodels@" + info, 3, 1, "SLKALL");
  SETERX(loading_error_text(submodel_name(m), m, kUpdateLinksLabel, 1), 4, 1, "SLKALL");
  status = 1;
}

std::string link_text(int table, std::int32_t k) {
  return "The inter-model " + std::string(kTableKind[table]) + " conductor " +
         str(k < 0 ? -static_cast<std::int64_t>(k) : k);
}

// Rewrites a store from its top copy back into words 1.. (SLKCTR, SFLCTR).
struct Rewriter {
  // The store is read from r upward and rewritten from w upward in the same words, so the write
  // position must stay behind the read position.
  Vec<std::int32_t> store;
  std::int64_t r = 0;  // next word to read
  std::int64_t w = 1;  // next word to write
  // Once set, overflow turns every further put into a no-op.
  bool overflow = false;
  const char* routine;

  void put(std::int32_t a, std::int32_t b) {
    if (overflow) return;
    // Example: with r = 10 a pair fits at w = 8 (words 8 and 9) but not at w = 9.
    if (w + 1 >= r) {  // the words at w and w + 1 must have been read
      overflow = true;
      return;
    }
    store(w) = a;
    store(w + 1) = b;
    w += 2;
  }
  void put_zero() {
    if (overflow) return;
    if (w >= r) {
      overflow = true;
      return;
    }
    store(w++) = 0;
  }
  std::int32_t read() {
    // read does not advance r; callers step it themselves.
    if (r < 1 || r > store.size()) ERROR(routine);
    return store(r);
  }
  // Copies the entries (positive first word) up to the first word that is not
  // positive; `guard_routine` names the copy loop's guard.
  void copy_entries(const char* guard_routine, std::int64_t limit) {
    LoopGuard copy(guard_routine, limit);
    while (read() > 0 && !overflow) {
      copy.tick();
      const std::int32_t a = read();
      ++r;
      const std::int32_t b = read();
      ++r;
      put(a, b);
    }
  }
  // Copies the closer (negative, 0) at the read word as the closer at the
  // write word; a read word that is no closer is an error of `check_routine`.
  void copy_closer(const char* check_routine) {
    // A closer is a negative word followed by 0.
    if (read() >= 0) ERROR(check_routine);
    r += 1;
    if (read() != 0) ERROR(check_routine);
    r += 1;
    // The closer is recomputed for its new place rather than copied: minus the word that holds its
    // 0, so written at w = 7 it is -8, 0.
    put(static_cast<std::int32_t>(-(w + 1)), 0);
  }
};

// Moves words 1..len of the store to its top and clears what is left below.
void move_to_top(Vec<std::int32_t> store, std::int64_t len) {
  const std::int64_t shift = store.size() - len;
  if (shift == 0 || len == 0) return;
  // Copied from the last word down, because source and target overlap when len exceeds shift.
  for (std::int64_t k = len; k >= 1; --k) store(k + shift) = store(k);
  // Only old words that no moved word covers are cleared: size 10 and len 7 give shift 3, words 1
  // .. 7 move to 4 .. 10 and words 1 .. 3 become 0.
  for (std::int64_t k = 1; k <= std::min(shift, len); ++k) store(k) = 0;
}

// Heads of the chains of table t: the first record whose end A (B) is node x.
struct Heads {
  Vec<std::int32_t> core;
  std::int64_t base = 0;  // first word of the head lists
  std::int64_t n = 0;     // NumThermalNodes + NumFluidNodes
  // The last 6 n core words hold, per table, n A heads then n B heads, one per internal node. With
  // n = 4 and base 101, table 1's A head of node 2 is word 110 and its B head word 114.
  std::int64_t a(int t, std::int64_t x) const { return base + t * 2 * n + x - 1; }
  std::int64_t b(int t, std::int64_t x) const { return base + t * 2 * n + n + x - 1; }
};

// Writes node x's link entries of table t: as end A, then as end B.
void chain_entries(const Heads& h, const Table& table, int t, std::int64_t x, Rewriter& out, const char* routine) {
  Vec<std::int32_t> core = h.core;
  // The guard caps the walk at 2 records + 2 steps, enough for both chains when each record
  // appears at most once in each.
  LoopGuard guard(routine, 2 * table.records + 2);
  // The A chain runs through word rec and the B chain through word rec + 2, as SLKPTS linked them;
  // 0 ends a chain.
  for (std::int64_t j = core(h.a(t, x)); j != 0;) {
    guard.tick();
    if (j < 1 || j > table.records) ERROR(routine);
    const std::int64_t rec = record_at(table, j);
    const std::int32_t k = core(rec + 4);
    // As end A the node gets the B end as neighbour, with the conductor number negated in the
    // fluidic table; as end B it gets the A end and the number as stored.
    out.put(core(rec + 3), t == 2 ? -k : k);
    j = core(rec);
  }
  for (std::int64_t j = core(h.b(t, x)); j != 0;) {
    guard.tick();
    if (j < 1 || j > table.records) ERROR(routine);
    const std::int64_t rec = record_at(table, j);
    out.put(core(rec + 1), core(rec + 4));
    j = core(rec + 2);
  }
}

bool heads_of(Vec<std::int32_t> core, Heads& h) {
  const std::int64_t n =
      static_cast<std::int64_t>(std::max(FLAGS.NumThermalNodes, 0)) + std::max(FLAGS.NumFluidNodes, 0);
  h.core = core;
  h.n = n;
  // The head lists take the top 6 n words, and base must lie past the header words for them to
  // fit.
  h.base = core.size() - 6 * n + 1;
  return h.base > kCoreHeaderWords;
}

}  // namespace

// ---------------------------------------------------------------- SLKMOD / SGTLNK

void SLKMOD(std::int32_t negate, std::int64_t first_record, std::int32_t first_conductor, std::int64_t capacity,
            std::int32_t n, std::int32_t m, Vec<std::int32_t> array, std::int32_t& status) {
  status = 0;
  if (n <= 0) return;
  const std::int64_t words = 5 * static_cast<std::int64_t>(n);
  // first_record at least n + 1 keeps each write behind the unread input: output record j ends at
  // word 5j, while input record j + 1 starts at first_record + 4j, at least 4j + n + 1.
  if (words > capacity || words > array.size() || first_record < n + 1 ||
      first_record - 1 + 4 * static_cast<std::int64_t>(n) > array.size()) {
    status = 1;
    return;
  }
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t src = first_record + 4 * (j - 1);
    // Adding m turns the relative submodel words into the submodel numbers that SLKALL checks
    // against 1 .. ns.
    const std::int64_t a = static_cast<std::int64_t>(array(src)) + m;
    const std::int32_t b = array(src + 1);
    const std::int64_t c = static_cast<std::int64_t>(array(src + 2)) + m;
    const std::int32_t d = array(src + 3);
    const std::int32_t k = static_cast<std::int32_t>(first_conductor + j - 1);
    const std::int64_t dst = 5 * (j - 1) + 1;
    // Ends are ordered so the lower (submodel, node) pair comes first: (3, 10) and (1, 5) swap to
    // (1, 5), (3, 10), and with negate set the conductor number is stored negative to record the
    // swap.
    const bool swap = c < a || (c == a && d < b);
    array(dst) = submodel_word(swap ? c : a);
    array(dst + 1) = swap ? d : b;
    array(dst + 2) = submodel_word(swap ? a : c);
    array(dst + 3) = swap ? b : d;
    array(dst + 4) = (swap && negate != 0) ? -k : k;
  }
}

void SGTLNK(std::int32_t capacity, std::int32_t n, std::int64_t position, std::int32_t& status, std::int32_t negate,
            std::int32_t first_conductor, std::int32_t m, std::int32_t list_number, int unit, Vec<std::int32_t> core) {
  status = 0;
  if (n <= 0) return;
  auto detail = [&](const std::string& problem, const std::string& info) {
    SETERX(problem + "@Loading submodel " + str(m) + " of the model data file " + file_name(unit) + "@" + info, 3, 1,
           "SGTLNK");
    status = 1;
  };
  const std::int64_t last = std::min<std::int64_t>(position - 1 + capacity, core.size());
  // offset leaves n words in front of the 4 n values, so in the tail starting at position they
  // begin at word n + 1, where SLKMOD is told to find them and from which it spreads them into 5 n
  // words.
  const std::int64_t offset = position - 1 + n;
  if (position < 1 || offset + 4 * static_cast<std::int64_t>(n) > last) {
    return detail("List " + str(list_number) + " (inter-model node pairs) does not fit the link tables",
                  str(n) + " links need " + str(5 * static_cast<std::int64_t>(n)) + " words from word " +
                      str(position) + " of the dynamic core");
  }
  std::int32_t count = 0;
  std::int32_t st = 0;
  std::int32_t header[4] = {0, 0, 0, 0};
  SCOMII(static_cast<std::int32_t>(offset), static_cast<std::int32_t>(last), list_number, unit, core, count, st,
         header);
  if (st != 0) {
    return detail("List " + str(list_number) + " (inter-model node pairs) cannot be read",
                  "Found the item header (" + str(header[0]) + ", " + str(header[1]) + ", " + str(header[2]) +
                      "); its values must fit the " + str(4 * static_cast<std::int64_t>(n)) + " words of " + str(n) +
                      " links");
  }
  // A successful read is still refused unless it holds exactly four words per link.
  if (count != 4 * n) {
    return detail("List " + str(list_number) + " (inter-model node pairs) holds " + str(count) + " values where " +
                      str(4 * static_cast<std::int64_t>(n)) + " are expected",
                  "Four words (submodel, node, submodel, node) per inter-model conductor");
  }
  SLKMOD(negate, n + 1, first_conductor, capacity, n, m, core.tail(position, core.size() - position + 1), st);
  if (st != 0) status = 1;
}

// ---------------------------------------------------------------- SLKALL

void SLKALL(Vec<std::int32_t> core, std::int32_t& status) {
  status = 0;
  Table tables[3];
  if (!tables_of(core, tables)) {
    refuse_link(1, "The inter-model link tables lie outside the dynamic core", "The loader's header is damaged",
                status);
    return;
  }
  const std::int32_t ns = FLAGS.NumSubmodels;
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const Mat<std::int32_t> d = model_directory();
  LoopGuard guard("SLKALL");

  // Every end must name a submodel of the model before it is looked at.
  for (int t = 0; t < 3; ++t) {
    for (std::int64_t j = 1; j <= tables[t].records; ++j) {
      guard.tick();
      const std::int64_t rec = record_at(tables[t], j);
      for (int end = 0; end < 2; ++end) {
        const std::int32_t sub = core(rec + 2 * end);
        if (sub >= 1 && sub <= ns) continue;
        const std::int32_t k = core(rec + 4);
        // The message names the submodel that holds the conductor, found from its number.
        const std::int32_t holder = holder_of(t, k);
        refuse_link(holder, link_text(t, k) + " names submodel " + str(sub) + ", which the model does not have",
                    "Ends are given relative to the holding submodel; the model's submodels are 1 to " + str(ns),
                    status);
        return;
      }
    }
  }

  // Resolution, submodel by submodel.
  for (std::int32_t m = 1; m <= ns; ++m) {
    const std::int64_t t0 = d(kDirThermalNodes, m), n = d(kDirThermalNodes, m + 1) - t0;
    const std::int64_t f0 = d(kDirFluidNodes, m), nf = d(kDirFluidNodes, m + 1) - f0;
    // Submodel m's node numbers are its slice of the thermal and fluid number tables, between its
    // directory column and the next.
    const Vec<std::int32_t> thermal = n > 0 ? gar_thermalnodenums.vec().tail(t0 + 1, n) : Vec<std::int32_t>();
    const Vec<std::int32_t> fluid = nf > 0 ? gar_fluidnodenums.vec().tail(f0 + 1, nf) : Vec<std::int32_t>();
    for (int t = 0; t < 3; ++t) {
      for (std::int64_t j = 1; j <= tables[t].records; ++j) {
        guard.tick();
        const std::int64_t rec = record_at(tables[t], j);
        for (int end = 0; end < 2; ++end) {
          if (core(rec + 2 * end) != m) continue;
          const std::int32_t number = core(rec + 2 * end + 1);
          std::int64_t index = 0;
          // A number present in both slices resolves to the thermal node.
          if (const std::int32_t q = position_in(thermal, number); q > 0) {
            index = t0 + q;
          } else if (const std::int32_t p = position_in(fluid, number); p > 0) {
            // Fluid internal indices follow all nt thermal nodes.
            index = nt + f0 + p;
          } else {
            refuse_link(m,
                        link_text(t, core(rec + 4)) + " names node " + str(number) + " of submodel " + str(m) +
                            ", which it does not have",
                        "Submodel " + str(m) + " (" + std::string(text_trimmed(submodel_name(m))) + ") has " + str(n) +
                            " thermal and " + str(nf) + " fluid nodes",
                        status);
            return;
          }
          // Submodel word 0 marks the end resolved, so later submodels skip it, and the number
          // word becomes the internal node index; SLKPTS requires exactly this form.
          core(rec + 2 * end) = 0;
          core(rec + 2 * end + 1) = static_cast<std::int32_t>(index);
        }
      }
    }
  }

  // Conductor sections of fluid nodes hold thermal neighbours only.
  for (int t = 0; t < 3; ++t) {
    for (std::int64_t j = 1; j <= tables[t].records; ++j) {
      const std::int64_t rec = record_at(tables[t], j);
      // After resolution an index above nt is a fluid node; a record is refused only when both
      // ends are.
      if (core(rec + 1) <= nt || core(rec + 3) <= nt) continue;
      const std::int32_t k = core(rec + 4);
      refuse_link(holder_of(t, k), link_text(t, k) + " joins two fluid nodes",
                  "A conductor joins a thermal node to a thermal or a fluid node", status);
      return;
    }
  }
}

// ---------------------------------------------------------------- SLKPTS

void SLKPTS(Vec<std::int32_t> core, std::int32_t& status) {
  status = 0;
  Table tables[3];
  Heads h;
  if (!tables_of(core, tables) || !heads_of(core, h)) {
    SETERX("SLKPTS: The link tables or their head lists lie outside the dynamic core", 3, 1, "SLKPTS");
    status = 1;
    return;
  }
  if (h.n == 0) return;
  for (int t = 0; t < 3; ++t) {
    // A table's words run to start + 5 records - 1, which must lie below base.
    if (tables[t].records > 0 && tables[t].start + 5 * tables[t].records > h.base) {
      SETERX("SLKPTS: The link tables run into their head lists", 3, 1, "SLKPTS");
      status = 1;
      return;
    }
  }
  // The node-copy list as read (its first word is its length in words) must
  // end before the head lists, which would otherwise overwrite it.
  const std::int64_t copy_start = core(kCoreNodeCopy);
  if (copy_start >= 1 && copy_start <= core.size() && core(copy_start) > 0 &&
      copy_start + static_cast<std::int64_t>(core(copy_start)) > h.base) {
    SETERX(
        "SLKPTS: The node-copy list runs into the work space of the conductors between submodels@Loading the "
        "model data file@The list holds " +
            str(core(copy_start) / 2) + " items; LenNodeCopyList is " + str(FLAGS.LenNodeCopyList),
        3, 1, "SLKPTS");
    status = 1;
    return;
  }
  // Every head starts at 0, the empty chain.
  for (std::int64_t k = h.base; k <= core.size(); ++k) core(k) = 0;
  LoopGuard guard("SLKPTS");
  for (int t = 0; t < 3; ++t) {
    // Records are pushed onto the front of their chains from last to first, so each chain lists
    // them in ascending order: records 1 and 3 with end A at node 5 give head 1, then 3, then 0.
    for (std::int64_t j = tables[t].records; j >= 1; --j) {
      guard.tick();
      const std::int64_t rec = record_at(tables[t], j);
      const std::int64_t xa = core(rec + 1), xb = core(rec + 3);
      // Words rec and rec + 2 must still hold the 0 left by SLKALL, since they now become the
      // chain links.
      if (core(rec) != 0 || core(rec + 2) != 0 || xa < 1 || xa > h.n || xb < 1 || xb > h.n) {
        SETERX("SLKPTS: Inter-model link record " + str(j) + " of the " + kTableKind[t] + " table is not resolved", 3,
               1, "SLKPTS");
        status = 1;
        return;
      }
      if (core(h.a(t, xa)) != 0) core(rec) = core(h.a(t, xa));
      core(h.a(t, xa)) = static_cast<std::int32_t>(j);
      if (core(h.b(t, xb)) != 0) core(rec + 2) = core(h.b(t, xb));
      core(h.b(t, xb)) = static_cast<std::int32_t>(j);
    }
  }
}

// ---------------------------------------------------------------- SLKCTR

void SLKCTR(Vec<std::int32_t> core, std::int32_t& thermal_length, std::int32_t& status) {
  status = 0;
  Table tables[3];
  Heads h;
  if (!tables_of(core, tables) || !heads_of(core, h)) ERROR("SLKCTR");
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  // The usable store is the smaller of LenPCSThermalOld and the array's size.
  const std::int64_t capacity = std::min<std::int64_t>(std::max(FLAGS.LenPCSThermalOld, 0), gar_pcsthermalold.size());
  const std::int64_t len = thermal_length;
  if (len < 0 || len > capacity || nt > gar_pcsptrsthermalold.size()) ERROR("SLKCTR");
  Vec<std::int32_t> store = gar_pcsthermalold.vec().tail(1, capacity);
  // Moving the store to the top lets the rewrite read it while writing from word 1, growing the
  // sections by the link entries.
  move_to_top(store, len);
  const std::int64_t shift = capacity - len;
  // Reading starts at the first moved word, shift + 1.
  Rewriter out{store, shift + 1, 1, false, "SLKTRF"};
  LoopGuard guard("SLKCTR");
  for (std::int64_t i = 1; i <= nt && !out.overflow; ++i) {
    guard.tick();
    // Each node's old pointer, shifted, must be where reading stands, so the sections must lie in
    // node order with nothing between them.
    if (gar_pcsptrsthermalold(i) + shift != out.r) ERROR("SLKTRF");
    gar_pcsptrsthermalold(i) = static_cast<std::int32_t>(out.w);
    for (int s = 0; s < 3 && !out.overflow; ++s) {
      // Each of node i's three sections receives table s's link entries first, then its own
      // entries, then its recomputed closer.
      if (tables[s].records > 0) chain_entries(h, tables[s], s, i, out, "SLKADD");
      out.copy_entries("SLKTRF", capacity + 2);
      if (out.overflow) break;
      out.copy_closer("SLKTRF");
    }
  }
  if (out.overflow) {
    SETERX(
        "SLKCTR: The chained conductor store is too small for the conductors between submodels@LenPCSThermalOld "
        "is " +
            str(capacity) + " words",
        3, 1, "SLKCTR");
    // thermal_length is left unchanged, while the store and the pointers stay as far as the
    // rewrite got.
    status = kLinkStoreOverflow;
    return;
  }
  // Words after the rewritten store are cleared and the new length is returned.
  for (std::int64_t k = out.w; k <= capacity; ++k) store(k) = 0;
  thermal_length = static_cast<std::int32_t>(out.w - 1);
}

// ---------------------------------------------------------------- SFLCTR

void SFLCTR(Vec<std::int32_t> core, std::int32_t& fluid_length, std::int32_t& status) {
  status = 0;
  Table tables[3];
  Heads h;
  if (!tables_of(core, tables) || !heads_of(core, h)) ERROR("SFLCTR");
  const std::int64_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int64_t nf = std::max(FLAGS.NumFluidNodes, 0);
  const std::int64_t capacity = std::min<std::int64_t>(std::max(FLAGS.LenPCSFluid, 0), gar_pcsfluid.size());
  const std::int64_t len = fluid_length;
  if (len < 0 || len > capacity || nf > gar_pcsptrsfluid.size()) ERROR("SFLCTR");
  Vec<std::int32_t> store = gar_pcsfluid.vec().tail(1, capacity);
  move_to_top(store, len);
  const std::int64_t shift = capacity - len;
  Rewriter out{store, shift + 1, 1, false, "SFLTRF"};
  LoopGuard guard("SFLCTR");
  for (std::int64_t f = 1; f <= nf && !out.overflow; ++f) {
    guard.tick();
    // As in SLKCTR, the fluid sections must lie in node order with nothing between them.
    if (gar_pcsptrsfluid(f) + shift != out.r) ERROR("SFLTRF");
    gar_pcsptrsfluid(f) = static_cast<std::int32_t>(out.w);
    // Section 1 (SFLUPD): the mass-flow links as they are.
    out.copy_entries("SFLUPD", capacity + 2);
    if (out.overflow) break;
    out.copy_closer("SFLUPD");
    // Sections 2-4: own entries, then the links of tables 1-3.
    for (int s = 0; s < 3 && !out.overflow; ++s) {
      out.copy_entries("SFLTRF", capacity + 2);
      if (out.overflow) break;
      // Sections 2-4 end in a single 0 word rather than a closer pair; the links go after the own
      // entries, and a new 0 closes the section.
      if (out.read() != 0) ERROR("SFLTRF");
      out.r += 1;
      // The fluid node's place in the head lists is nt + f.
      if (tables[s].records > 0) chain_entries(h, tables[s], s, nt + f, out, "SLKADD");
      out.put_zero();
    }
  }
  if (out.overflow) {
    SETERX("SFLCTR: The fluid conductor store is too small for the conductors between submodels@LenPCSFluid is " +
               str(capacity) + " words",
           3, 1, "SFLCTR");
    status = kLinkStoreOverflow;
    return;
  }
  for (std::int64_t k = out.w; k <= capacity; ++k) store(k) = 0;
  fluid_length = static_cast<std::int32_t>(out.w - 1);
}

}  // namespace tna
