#include "paramcases/conductor_refs.hpp"

#include <algorithm>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/search_sort.hpp"
#include "frame/strings.hpp"
#include "paramcases/node_refs.hpp"
#include "paramcases/records.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_fluid.hpp"
#include "store/pcs_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kSearchMessageLength = 100;

std::int64_t thermal_count() { return std::max(FLAGS.NumThermalNodes, 0); }
std::int64_t node_count() { return thermal_count() + std::max(FLAGS.NumFluidNodes, 0); }

// How the conductors of one kind are found.
struct Kind {
  std::int32_t word = 0;  // directory word that counts them before a submodel
  PcsSection thermal_section = kSectionLinear;
  bool in_thermal_store = false;
  std::int32_t fluid_section = 0;  // 0: not in the fluid store
  bool exchanged = false;          // found from the node of the second list (GF)
  bool two_way = false;            // found at either end, then once (GL, GR)
};

Kind kind_of(std::int32_t code) {
  switch (code) {
    case kCodeGL: return {kDirLinear, kSectionLinear, true, 2, false, true};
    case kCodeGR: return {kDirRadiative, kSectionRadiative, true, 3, false, true};
    case kCodeGF: return {kDirFluidic, kSectionFluidic, true, 4, true, false};
    case kCodeGV: return {kDirVFac, kSectionLinear, false, 0, false, false};
    default: return {kDirMassFlowLinks, kSectionLinear, false, 1, false, false};
  }
}

// Whether the node is in the ascending list; a list of every node holds any.
bool contains(Vec<std::int32_t> list, std::int64_t node) {
  if (list.size() == node_count()) return true;
  if (list.size() < 1) return false;
  std::int32_t status = 0, found = 0, place = 0;
  SOFNDI(list, static_cast<std::int32_t>(list.size()), static_cast<std::int32_t>(node), status, found, place);
  return found == 1;
}

// A fluidic conductor carries heat into both its nodes when the thermal node
// `node` holds it with a positive number towards `other` as well.
bool fluidic_both_ways(std::int64_t node, std::int64_t other, std::int32_t number) {
  if (node < 1 || node > thermal_count()) return false;
  for (const PcsEntry e : CompactStoreView().section(node, kSectionFluidic)) {
    if (e.neighbour == other && e.conductor == number) return true;
  }
  return false;
}

// The walk over one kind: the tests every store entry passes, the counting of
// parallel conductors and the hand-over to the visitor.
class Walk {
 public:
  Walk(const Kind& kind, const ConductorReference& ref, std::int64_t first, std::int64_t last, bool counting,
       Vec<std::int32_t> work, ConductorVisitor visit)
      : kind_(kind),
        ref_(ref),
        walkers_(kind.exchanged ? ref.list2 : ref.list1),
        partners_(kind.exchanged ? ref.list1 : ref.list2),
        first_(first),
        last_(last),
        counting_(counting),
        work_(work),
        visit_(visit) {}

  // PARGNP: the look-up in the thermal conductor store, the walkers' entries
  // of the kind's section in store order.
  void thermal_store() {
    const CompactStoreView store;
    for (const std::int32_t p : walkers_) {
      if (p > thermal_count()) break;
      start(p);
      for (const PcsEntry e : store.section(p, kind_.thermal_section)) {
        if (in_range(e.conductor) && wanted(p, e.neighbour, e.conductor)) take(p, e.neighbour, e.conductor);
      }
    }
  }

  // PARGFP: the look-up in the fluid store, the fluid walkers' entries of the
  // kind's section.
  void fluid_store() {
    const std::int64_t nt = thermal_count();
    const Vec<std::int32_t> pairs = gar_massflowlinkcondnodepairs.vec();
    for (const std::int32_t p : walkers_) {
      if (p <= nt) continue;
      start(p);
      const std::int32_t f = static_cast<std::int32_t>(p - nt);
      std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
      LoopGuard guard("PARGFP");
      for (;;) {
        guard.tick();
        SFUNPK(1, f, gar_thermalnodestatuses.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), section, cursor, number,
               neighbour);
        if (cursor == 0 || section > kind_.fluid_section) break;
        if (section != kind_.fluid_section || !in_range(number)) continue;
        std::int64_t b = neighbour;
        if (section == 1) {
          // A link is found from its first node only.
          if (2 * static_cast<std::int64_t>(number) > pairs.size() || pairs(2 * number - 1) != f) continue;
          b = nt + neighbour;
        }
        if (wanted(p, b, number)) take(p, b, number);
      }
    }
  }

 private:
  bool in_range(std::int64_t number) const { return number >= first_ && number <= last_; }

  void start(std::int32_t p) {
    ++walk_;
    walker_in_partners_ = contains(partners_, p);
  }

  // The neighbour must be in the other list; a conductor between two nodes
  // that are both in both lists is taken from the end of lower index only.
  bool wanted(std::int64_t p, std::int64_t b, std::int32_t number) const {
    if (b < 1 || b > node_count() || !contains(partners_, b)) return false;
    const bool reverse = b < p && walker_in_partners_ && contains(walkers_, b);
    if (!reverse || kind_.fluid_section == 1) return true;  // a link is only ever met at its first node
    if (kind_.two_way) return false;
    return !fluidic_both_ways(b, p, number);  // GF: met at both ends only when it is both ways
  }

  void take(std::int64_t p, std::int64_t b, std::int32_t number) {
    ConductorMatch m;
    m.number = number;
    m.first = static_cast<std::int32_t>(kind_.exchanged ? b : p);
    m.second = static_cast<std::int32_t>(kind_.exchanged ? p : b);
    if (counting_) {
      SUBMDE(number, kind_.word, m.owner);
      // Per neighbour: the walk that met it last, its owner and its count.
      const std::int64_t n = node_count();
      std::int32_t& seen = work_(b);
      std::int32_t& owner = work_(n + b);
      std::int32_t& count = work_(2 * n + b);
      if (seen == walk_ && owner == m.owner) {
        ++count;
      } else {
        seen = walk_;
        owner = m.owner;
        count = 1;
      }
      m.sequence = count;
      if (ref_.sequence > 0 && m.sequence != ref_.sequence) return;
    }
    visit_(m);
  }

  Kind kind_;
  const ConductorReference& ref_;
  Vec<std::int32_t> walkers_, partners_;
  std::int64_t first_, last_;
  bool counting_;
  Vec<std::int32_t> work_;
  ConductorVisitor visit_;
  std::int32_t walk_ = 0;
  bool walker_in_partners_ = false;
};

// The place of the first node of the list not below `value` (from 1; size + 1
// when there is none).
std::int64_t lower_place(Vec<std::int32_t> list, std::int64_t value) {
  if (list.size() < 1) return 1;
  std::int32_t status = 0, found = 0, place = 0;
  SOFNDI(list, static_cast<std::int32_t>(list.size()), static_cast<std::int32_t>(value), status, found, place);
  return place;
}

// View-factor conductors (PARGGV): each submodel's part of the pair table is
// sorted by (first node, second node) and searched on its own; a pair can only
// lie in the part of the submodel that holds both nodes.
void view_factors(const ConductorReference& ref, ConductorVisitor visit, std::int32_t& status) {
  const Mat<std::int32_t> d = model_directory();
  const std::int64_t nt = thermal_count();
  const Vec<std::int32_t> table = gar_vfaccondnodepairs.vec();
  if (d(kDirVFac, ref.first_submodel) >= d(kDirVFac, ref.last_submodel + 1)) {
    status = 1;
    par_fail("Error searching node pair list@Contact Central Support", kSearchMessageLength, 1, "PARGGV");
    return;
  }
  for (const std::int32_t a : ref.list1) {
    if (a > nt) break;
    const std::int32_t m = NDSSMD(a);
    if (m < ref.first_submodel || m > ref.last_submodel) continue;
    const std::int64_t g1 = std::int64_t{d(kDirVFac, m)} + 1, g2 = d(kDirVFac, m + 1);
    if (g1 > g2 || 2 * g2 > table.size()) continue;
    const Vec<std::int32_t> part = table.tail(2 * g1 - 1, 2 * (g2 - g1 + 1));
    const auto holds = [&](std::int64_t q, std::int32_t b) { return table(2 * q - 1) == a && table(2 * q) == b; };
    // The second nodes that can lie in m: its thermal nodes.
    const std::int64_t from = lower_place(ref.list2, std::int64_t{d(kDirThermalNodes, m)} + 1);
    for (std::int64_t k = from; k <= ref.list2.size() && ref.list2(k) <= d(kDirThermalNodes, m + 1); ++k) {
      const std::int32_t b = ref.list2(k);
      std::int32_t key[2] = {a, b};
      std::int32_t search = 0, found = 0, place = 0;
      SOFNDM(part, 2, static_cast<std::int32_t>(g2 - g1 + 1), Vec<std::int32_t>(key, 2), search, found, place);
      if (found != 1) continue;
      const std::int64_t p = g1 + place - 1;
      ConductorMatch match{0, a, b, m, 0};
      if (ref.sequence > 0) {
        const std::int64_t q = p + ref.sequence - 1;
        if (q > g2 || !holds(q, b)) continue;
        match.number = static_cast<std::int32_t>(q);
        match.sequence = ref.sequence;
        visit(match);
        continue;
      }
      for (std::int64_t q = p; q <= g2 && holds(q, b); ++q) {
        match.number = static_cast<std::int32_t>(q);
        match.sequence = static_cast<std::int32_t>(q - p + 1);
        visit(match);
      }
    }
  }
}

}  // namespace

void PARCNP(std::string_view reference, std::int32_t submodel, DynamicCoreScope& core, ConductorReference& ref,
            std::int32_t& status) {
  status = 0;
  ref = ConductorReference{};
  const std::string_view text = text_trimmed(reference);
  const auto fail = [&](std::int32_t number, const std::string& message) {
    status = number;
    par_fail(message, kMessageLength, number, "PARCNP");
  };

  // A submodel prefix stands right before the "(".
  std::int32_t m = submodel;
  std::size_t open = 0;
  std::int32_t prefix_end = 0, paren = 0;
  SQNDEX(text, ":(", prefix_end);
  SQNDEX(text, "(", paren);
  if (prefix_end > 0 && prefix_end + 1 == paren && read_submodel_prefix(text, submodel, 0, m, open) != 0) {
    return fail(2, "Unrecognised submodel name@" + std::string(reference));
  }
  if (open >= text.size() || text[open] != '(' || text.back() != ')' || text.size() - open < 2) {
    return fail(2, "Node pair not delimited by ()@" + std::string(reference));
  }
  const std::string_view inner = text.substr(open + 1, text.size() - open - 2);

  std::string_view spec1 = "*", spec2 = "*", sequence;
  bool whole = false, own_only = false;
  std::int32_t comma = 0;
  SQNDEX(inner, ",", comma);
  if (comma == 0) {
    if (inner != "*" && inner != "*-ONLY") return fail(3, "Ill-formed node pair reference@" + std::string(reference));
    whole = true;
    own_only = inner == "*-ONLY";
  } else {
    spec1 = inner.substr(0, static_cast<std::size_t>(comma) - 1);
    const std::string_view rest = inner.substr(static_cast<std::size_t>(comma));
    std::int32_t second = 0;
    SQNDEX(rest, ",", second);
    spec2 = second > 0 ? rest.substr(0, static_cast<std::size_t>(second) - 1) : rest;
    if (second > 0) sequence = rest.substr(static_cast<std::size_t>(second));
  }

  // Each list keeps only the words it fills; the second follows the first.
  const std::int64_t nodes = node_count();
  Vec<std::int32_t> lists[2];
  const std::string_view specs[2] = {spec1, spec2};
  for (int k = 0; k < 2; ++k) {
    const std::int64_t start = core.take_int(nodes);
    if (start == 0) return fail(4 + k, "Insufficient dynamic core@Increase DYSTOR");
    std::int32_t count = 0;
    PARNDS(specs[k], m, static_cast<std::int32_t>(nodes), core_int(start, nodes), count, status);
    if (status != 0) return;
    FLAGS.NextFreeIntCore = static_cast<std::int32_t>(start + count);
    lists[k] = core_int(start, count);
  }

  std::int32_t n = 0;
  if (!sequence.empty()) {
    std::int32_t ok = 0;
    IINTC2(sequence, static_cast<std::int32_t>(sequence.size()), ok, n);
    if (ok != 1) return fail(6, "Sequence number not an integer@" + std::string(sequence));
    if (n == 0) return fail(7, "Sequence number not valid@" + std::string(sequence));
  }
  ref.list1 = lists[0];
  ref.list2 = lists[1];
  ref.sequence = n;
  ref.first_submodel = m;
  ref.last_submodel = m;
  // "*" takes the conductors defined anywhere in the subtree.
  if (whole && !own_only) ref.last_submodel = std::min(m + model_directory()(kDirSubtree, m) - 1, FLAGS.NumSubmodels);
}

void visit_conductors(std::int32_t code, const ConductorReference& ref, bool with_sequence, DynamicCoreScope& core,
                      std::string_view routine, ConductorVisitor visit, std::int32_t& status) {
  status = 0;
  if (!is_conductor_code(code)) return;
  if (code == kCodeGV) return view_factors(ref, visit, status);
  const Kind kind = kind_of(code);
  const Mat<std::int32_t> d = model_directory();
  const std::int64_t first = std::int64_t{d(kind.word, ref.first_submodel)} + 1;
  const std::int64_t last = d(kind.word, ref.last_submodel + 1);

  const bool counting = with_sequence || ref.sequence > 0;
  Vec<std::int32_t> work;
  if (counting) {
    const std::int64_t words = 3 * node_count();
    const std::int64_t at = core.take_int(words);
    if (at == 0) {
      status = 8;
      par_fail("Insufficient dynamic core@Increase DYSTOR", kMessageLength, 8, routine);
      return;
    }
    work = core_int(at, words);
    std::fill(work.begin(), work.end(), 0);
  }
  Walk walk(kind, ref, first, last, counting, work, visit);
  if (kind.in_thermal_store) walk.thermal_store();
  if (kind.fluid_section > 0) walk.fluid_store();
}

std::int64_t conductor_result_size(std::int32_t code) {
  const auto twice = [](std::int32_t n) { return 2 * static_cast<std::int64_t>(std::max(n, 0)); };
  switch (code) {
    case kCodeGL: return twice(FLAGS.NumLinearConds);
    case kCodeGR: return twice(FLAGS.NumRadiativeConds);
    case kCodeGF: return twice(FLAGS.NumFluidicConds);
    case kCodeGV: return std::max(FLAGS.NumVFacConds, 0);
    case kCodeM:
    case kCodeGP: return twice(FLAGS.NumMassFlowLinks);
    default: return 0;
  }
}

}  // namespace tna
