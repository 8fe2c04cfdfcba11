// Conductor rows of a TMD file: the walk of the chained thermal and fluid
// conductor stores that lists every conductor joining two selected nodes once.
#include <algorithm>
#include <vector>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/search_sort.hpp"
#include "output/tmd_internal.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace tmd_detail {

namespace {

// Per-neighbour parallel counters, cleared at every section end by undoing
// only the entries touched.
class Counters {
 public:
  // One counter per node number, indexed 1..n, so index 0 is never used.
  explicit Counters(std::size_t n) : counts_(n + 1, 0) {}
  // Returns how many times this neighbour has been met since the last clear(), counting from 1,
  // which numbers parallel conductors between the same pair.
  std::int32_t bump(std::int32_t node) {
    const auto i = static_cast<std::size_t>(node);
    if (counts_[i] == 0) touched_.push_back(i);
    return ++counts_[i];
  }
  // Resets only the counters that bump() raised, so a clear costs the number of touched nodes
  // rather than n.
  void clear() {
    for (std::size_t i : touched_) counts_[i] = 0;
    touched_.clear();
  }

 private:
  std::vector<std::int32_t> counts_;
  std::vector<std::size_t> touched_;
};

}  // namespace

// Hands take() one row per conductor whose two ends are both selected; a pair of selected nodes of
// the same kind is reported from one side only.
void walk_conductors(const TmdSelection& sel, std::int32_t num_selected_thermal,
                     const std::function<void(const ConductorHit&)>& take) {
  const std::int32_t nt = sel.numberofthermalnodes;
  const std::int32_t nf = sel.numberoffluidnodes;
  const auto total = static_cast<std::int64_t>(nt) + nf;
  const auto nsel = static_cast<std::int32_t>(sel.selectednodes.size());
  // Maps a node number to its row reference: a thermal node's 1-based place in the selection, and
  // otherwise num_selected_thermal minus that place (3 selected thermal nodes, a fluid node at
  // place 5, gives -2).
  std::vector<std::int32_t> reference(static_cast<std::size_t>(total) + 1, 0);
  for (std::int32_t i = 1; i <= nsel; ++i) {
    const std::int32_t d = sel.selectednodes[static_cast<std::size_t>(i - 1)];
    if (d < 1) stop_run("Tmd<SetupNodeIds> 1");
    if (d > total) stop_run("Tmd<SetupNodeIds> 2");
    // A node number below 1 or above the node total stops the run before any walk starts.
    reference[static_cast<std::size_t>(d)] = d <= nt ? i : num_selected_thermal - i;
  }
  // The bisection search wants a mutable view; the list is not changed.
  std::vector<std::int32_t> list = sel.selectednodes;
  const Vec<std::int32_t> view(list.data(), static_cast<std::int64_t>(list.size()));
  // Rejects out-of-range numbers before searching, so the search never sees them.
  auto selected = [&](std::int32_t y) {
    if (y < 1 || y > total) return false;
    std::int32_t status = 0, found = 0, place = 0;
    SOFNDI(view, nsel, y, status, found, place);
    return status == 0 && found == 1;
  };
  auto flag = [&](int kind) { return sel.conductortypeflags[static_cast<std::size_t>(kind)] != 0; };
  // Mass flow link rows are gathered when either the M or the GP flag is set.
  const bool want_links = flag(kTmdM) || flag(kTmdGP);

  Counters counters(static_cast<std::size_t>(total));
  // Walks one node's entries: visit(section, neighbour, number) for every pair.
  auto walk = [&](const GarInt& store, std::int64_t start, int sections, auto&& visit) {
    const std::int64_t len = store.size();
    std::int64_t p = start;
    int section = 1;
    LoopGuard guard("GetConductorInfo");
    // Counters start clean for each node and section, so a parallel count never carries over from
    // another node or conductor kind.
    counters.clear();
    while (section <= sections) {
      guard.tick();
      if (p < 1 || p > len) break;  // a damaged chain ends the node's walk
      const std::int32_t w = store(p);
      if (w == 0) {
        counters.clear();
        ++section;
        ++p;
      } else if (w < 0) {
        p = -static_cast<std::int64_t>(w);
      } else {
        // A neighbour word with no conductor number after it ends the walk.
        if (p + 1 > len) break;
        visit(section, w, store(p + 1));
        p += 2;
      }
    }
    counters.clear();
  };

  for (std::int32_t i = 1; i <= nsel; ++i) {
    const std::int32_t v = sel.selectednodes[static_cast<std::size_t>(i - 1)];
    const std::int32_t ref_v = reference[static_cast<std::size_t>(v)];
    if (v <= nt) {
      // Thermal nodes of status "C", or with no chain pointer, give no rows.
      if (v > gar_thermalnodestatuses.size() || gar_thermalnodestatuses(v)[0] == 'C') continue;
      if (v > gar_pcsptrsthermalold.size()) continue;
      walk(gar_pcsthermalold, gar_pcsptrsthermalold(v), 3, [&](int s, std::int32_t y, std::int32_t z) {
        const int kind = s - 1;  // GL, GR, GF
        // Only a higher-numbered thermal neighbour is taken, so each thermal pair appears once,
        // from its lower node; fluid neighbours are left to the fluid node's walk.
        if (!flag(kind) || !(v < y) || y > nt || !selected(y)) return;
        ConductorHit hit;
        hit.kind = kind;
        hit.number = z;
        hit.row = {ref_v, reference[static_cast<std::size_t>(y)], counters.bump(y),
                   CDSSMD(z < 0 ? -static_cast<std::int64_t>(z) : z, kind + 1)};
        take(hit);
      });
    } else {
      const std::int32_t f = v - nt;
      if (f > gar_pcsptrsfluid.size()) continue;
      walk(gar_pcsfluid, gar_pcsptrsfluid(f), 4, [&](int s, std::int32_t y, std::int32_t z) {
        ConductorHit hit;
        hit.number = z;
        if (s == 1) {
          // Section 1 holds mass flow links: z must index a stored node pair whose second entry is
          // this neighbour, read as a fluid index.
          if (!want_links || z < 1 || 2 * static_cast<std::int64_t>(z) > gar_massflowlinkcondnodepairs.size()) return;
          if (y != gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(z))) return;
          // Turns the fluid index into a node number by adding the thermal node count.
          const std::int64_t other = static_cast<std::int64_t>(nt) + y;
          if (other > total || !selected(static_cast<std::int32_t>(other))) return;
          hit.kind = kTmdM;
          hit.row = {ref_v, reference[static_cast<std::size_t>(other)], counters.bump(static_cast<std::int32_t>(other)),
                     CDSSMD(z, kKindM)};
        } else {
          const int kind = s - 2;  // GL, GR, GF
          if (!flag(kind) || !selected(y)) return;
          // Thermal neighbours are always taken from the fluid side; a fluid pair is taken only
          // from its lower node.
          if (y > nt && !(v < y)) return;
          hit.kind = kind;
          hit.row = {ref_v, reference[static_cast<std::size_t>(y)], counters.bump(y),
                     CDSSMD(z < 0 ? -static_cast<std::int64_t>(z) : z, kind + 1)};
        }
        take(hit);
      });
    }
  }
}

}  // namespace tmd_detail

namespace {
std::array<std::vector<TmdConductorRow>, 5>& row_buffers() {
  static std::array<std::vector<TmdConductorRow>, 5> buffers;  // infogl, infogr, infogf, infogv, infom_gp
  return buffers;
}
}  // namespace

const std::vector<TmdConductorRow>& tmd_conductor_rows(int kind_index) {
  // Indices outside 0..4 are clamped to the nearest buffer.
  return row_buffers()[static_cast<std::size_t>(std::clamp(kind_index, 0, 4))];
}

namespace tmd_detail {
std::vector<TmdConductorRow>& conductor_rows_mut(int kind_index) {
  return row_buffers()[static_cast<std::size_t>(std::clamp(kind_index, 0, 4))];
}
}  // namespace tmd_detail

void GetConductorInfo(std::int32_t& /*status*/) {
  using namespace tmd_detail;
  const TmvThermalModelVariables& r = tmv_record();
  TmdSlot& slot = slot_mut(r.fileindex);
  const TmdSelection& sel = slot.selection_captured ? slot.selection : selection_of(r);
  auto& buffers = row_buffers();
  // Rows are gathered into locals and then moved in, so each buffer holds only this call's rows.
  std::array<std::vector<TmdConductorRow>, 5> rows;
  walk_conductors(sel, slot.numselectedthermalnodes, [&](const ConductorHit& hit) {
    // Mass flow link rows go to the last buffer; GL, GR and GF follow their kind index.
    rows[static_cast<std::size_t>(hit.kind == kTmdM ? 4 : hit.kind)].push_back(hit.row);
  });
  for (std::size_t k = 0; k < 5; ++k) {
    buffers[k] = std::move(rows[k]);
    buffers[k].shrink_to_fit();
  }
  // Each count matches the size of its buffer after the rebuild.
  slot.countgl = static_cast<std::int32_t>(buffers[0].size());
  slot.countgr = static_cast<std::int32_t>(buffers[1].size());
  slot.countgf = static_cast<std::int32_t>(buffers[2].size());
  slot.countgv = static_cast<std::int32_t>(buffers[3].size());
  slot.countm_gp = static_cast<std::int32_t>(buffers[4].size());
}

}  // namespace tna
