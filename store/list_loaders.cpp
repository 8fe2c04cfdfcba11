/*
 * Loads one submodel block of the model data file, list by list, into the global arrays, the model
 * directory and the integer dynamic core. LOADC1, LOADC2 and LOADC3 each run a table of loaders
 * and list skips in file order through run_steps, and the first step that fails ends the stage
 * through s.fail with that step's label. The loaders share the LoadState, and counts one loader
 * records (s.n, s.own, s.nGL/nGR/nGF, has_nodes, pair_words) are checked by later ones, so the
 * order of the steps matters. Each loader takes submodel m's start in an array from directory
 * column m and writes the end it reached into column m+1.
 */
#include "store/list_loaders.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/search_sort.hpp"
#include "store/list_loader_support.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"

namespace tna {

using namespace loader_detail;  // NOLINT(google-build-using-namespace)

namespace {

// One step of a stage: a loader, or (without one) the skip of lists
// first..last; `label` is what a failed step writes into the stage label.
struct Step {
  // The loader to run, or null for a step that only skips lists.
  std::int32_t (*load)(LoadState&);
  // The first and last lists skipped; they are read only when load is null.
  std::int32_t first;
  std::int32_t last;
  const char* label;
};

// Runs the steps in order; the first that fails ends the run with its status.
std::int32_t run_steps(LoadState& s, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    const std::int32_t status = step.load != nullptr ? step.load(s) : skip_lists(s, step.first, step.last);
    // Later steps are not run once one fails; the failing step's label and status go to s.fail,
    // whose value is returned.
    if (status != 0) return s.fail(step.label, status);
  }
  return 0;
}

// ---- one kind of conductor ----
struct KindLists {
  // The list of conductor values (14-17) and the list of activity letters (18-21).
  std::int32_t value_list;
  std::int32_t act_list;
  // The directory row holding the offsets of this kind in its arrays.
  std::int32_t word;
  GarReal* values;
  GarText* acts;
  // The count from FLAGS that bounds the room in the kind's arrays.
  std::int32_t flags_count;
  const char* name;
};

// The kinds are ordered linear, radiative, fluidic, view-factor. That index is the k of s.own[k],
// and LOADG, LOADH and LOADI use only the first three kinds. The FLAGS counts are read each time
// this is called.
std::array<KindLists, 4> conductor_kinds() {
  return {{{14, 18, kDirLinear, &gar_linearconds, &gar_linearcondacts, FLAGS.NumLinearConds, "linear conductors"},
           {15, 19, kDirRadiative, &gar_radiativeconds, &gar_radiativecondacts, FLAGS.NumRadiativeConds,
            "radiative conductors"},
           {16, 20, kDirFluidic, &gar_fluidicconds, &gar_fluidiccondacts, FLAGS.NumFluidicConds, "fluidic conductors"},
           {17, 21, kDirVFac, &gar_vfacconds, &gar_vfaccondacts, FLAGS.NumVFacConds, "view-factor conductors"}}};
}

}  // namespace

// The view is cut to LenDynamicCore words, a negative length giving an empty view, and never
// reaches past the array.
Vec<std::int32_t> loader_core() {
  return gar_dynamiccoreint.vec().tail(
      1, std::min<std::int64_t>(std::max(FLAGS.LenDynamicCore, 0), gar_dynamiccoreint.size()));
}

// The undefined value passes through as kUndefined with ok left true. A value out of the 32-bit
// range, or NaN, also gives kUndefined but sets ok false. Any other value is truncated toward
// zero: -2147483648.5 gives -2147483648, and 2147483647.9 gives 2147483647.
std::int32_t real_to_int32(double value, bool& ok) {
  ok = true;
  if (SDUNDF(value)) return kUndefined;
  if (!(value > -2147483649.0 && value < 2147483648.0)) {  // NaN fails both
    ok = false;
    return kUndefined;
  }
  return static_cast<std::int32_t>(value);
}

// ---------------------------------------------------------------- LOADE

std::int32_t LOADE(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t m = s.m;
  const std::int32_t off = d(kDirThermalNodes, m);
  s.has_nodes = s.lists.present(1);
  s.n = 0;
  // Without list 1 the submodel has no thermal nodes: its range is made empty and no other node
  // list is read.
  if (!s.has_nodes) {
    d(kDirThermalNodes, m + 1) = off;
    return 0;
  }
  const std::int32_t nt = cap(FLAGS.NumThermalNodes, gar_thermalnodenums.size());
  std::int32_t status = read_list(s, "LOADE ", 1, off, nt, gar_thermalnodenums, s.n);
  // The end column is written before the status is checked, so even a failed read records how far
  // the node numbers reached.
  d(kDirThermalNodes, m + 1) = off + s.n;
  if (status != 0) return status;
  // Only the numbers just read are checked. Later look-ups (LOADJ, check_alias_nodes) search them
  // with SOFNDI.
  if (!ascending_unique(s, "LOADE ", 1, "thermal node numbers", gar_thermalnodenums.vec().tail(off + 1, s.n))) {
    return 1;
  }
  struct RealList {
    std::int32_t list;
    GarReal* target;
    std::string_view quantity;
  };
  // Lists 2 to 11 are all read at the node offset. Each must hold exactly s.n values, one per node
  // of list 1, and each value must be finite.
  const RealList reals[] = {
      {2, &gar_thermalnodetemps, "temperature T"},
      {3, &gar_thermalnodecapacitances, "capacitance C"},
      {4, &gar_thermalnodeheatsourcesalbedo, "albedo heat source QA"},
      {5, &gar_thermalnodeheatsourcesplanet, "planet heat source QE"},
      {6, &gar_thermalnodeheatsourcesinternal, "internal heat source QI"},
      {7, &gar_thermalnodeheatsourcessolar, "solar heat source QS"},
      {8, &gar_thermalnodeheatsourcesother, "other heat source QR"},
      {9, &gar_thermalnodesurfaceareas, "surface area A"},
      {10, &gar_thermalnodeabsorptivities, "absorptivity ALP"},
      {11, &gar_thermalnodeemissivities, "emissivity EPS"},
  };
  // The same numbers view names the node in any refusal from the finiteness check.
  const Vec<std::int32_t> numbers = gar_thermalnodenums.vec().tail(off + 1, s.n);
  std::int32_t count = 0;
  for (const RealList& r : reals) {
    status = read_list(s, "LOADE ", r.list, off, cap(FLAGS.NumThermalNodes, r.target->size()), *r.target, count);
    if (status != 0) return status;
    if (count_wrong(s, "LOADE ", r.list, list_meaning(r.list), count, s.n,
                    "Every node list holds one value per node of list 1"))
      return 1;
    if (!finite_node_values(s, "LOADE ", "thermal", r.quantity, numbers, r.target->vec().tail(off + 1, s.n),
                            NonFinite::Refused))
      return 1;
  }
  // Labels (list 12) and statuses (list 13) are checked for their count only, not for their
  // content.
  status = read_list(s, "LOADE ", 12, off, cap(FLAGS.NumThermalNodes, gar_thermalnodelabels.size()),
                     gar_thermalnodelabels, count);
  if (status != 0) return status;
  if (count_wrong(s, "LOADE ", 12, "node labels", count, s.n, "Every node list holds one value per node of list 1"))
    return 1;
  status = read_list(s, "LOADE ", 13, off, cap(FLAGS.NumThermalNodes, gar_thermalnodestatuses.size()),
                     gar_thermalnodestatuses, count);
  if (status != 0) return status;
  if (count_wrong(s, "LOADE ", 13, "node statuses", count, s.n, "Every node list holds one value per node of list 1"))
    return 1;
  return 0;
}

// ---------------------------------------------------------------- LOADF

std::int32_t LOADF(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t m = s.m;
  const auto kinds = conductor_kinds();
  // The value list of each kind fixes how many conductors the submodel owns of that kind. A
  // missing list counts 0. The count is recorded both as the directory end and in s.own[k], which
  // LOADEM checks later.
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const KindLists& c = kinds[k];
    const std::int32_t off = d(c.word, m);
    std::int32_t count = 0;
    std::int32_t status = 0;
    if (s.lists.present(c.value_list)) {
      status = read_list(s, "LOADF ", c.value_list, off, cap(c.flags_count, c.values->size()), *c.values, count);
    }
    d(c.word, m + 1) = off + count;
    s.own[k] = count;
    if (status != 0) return status;
  }
  // The activity letters are read at the same offsets as the values. A missing list counts 0, so
  // it fails unless the kind has no conductors.
  for (const KindLists& c : kinds) {
    const std::int32_t off = d(c.word, m);
    std::int32_t count = 0;
    std::int32_t status = 0;
    if (s.lists.present(c.act_list)) {
      status = read_list(s, "LOADF ", c.act_list, off, cap(c.flags_count, c.acts->size()), *c.acts, count);
      // Statuses 1 and 2 are returned at once. Any other nonzero status waits until after the
      // count check, so a wrong count is reported first.
      if (status == 1 || status == 2) return status;
    }
    if (off + count != d(c.word, m + 1)) {
      report_count(s, "LOADF ", c.act_list, "activity letters", count, d(c.word, m + 1) - off,
                   "One activity letter per conductor of list " + std::to_string(c.value_list));
      return 1;
    }
    if (status != 0) return status;
  }
  return 0;
}

// ---------------------------------------------------------------- LOADG / LOADH

std::int32_t LOADG(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const auto kinds = conductor_kinds();
  std::int32_t* counts[3] = {&s.nGL, &s.nGR, &s.nGF};
  const std::int32_t lists[3] = {22, 23, 24};
  // Each count is reset to 0 before its list is looked for, so an absent list means no inter-model
  // conductors of that kind. View-factor conductors have no such list.
  for (int k = 0; k < 3; ++k) {
    *counts[k] = 0;
    const KindLists& c = kinds[static_cast<std::size_t>(k)];
    if (!s.lists.present(lists[k])) continue;
    // The inter-model values are appended behind the submodel's own values, starting at the end
    // LOADF wrote, and that end is then pushed past them. For example, own linear conductors
    // ending at 120 with 5 inter-model values fill 121-125.
    const std::int32_t off = d(c.word, s.m + 1);
    std::int32_t count = 0;
    const std::int32_t status =
        read_list(s, "LOADG ", lists[k], off, cap(c.flags_count, c.values->size()), *c.values, count);
    d(c.word, s.m + 1) = off + count;
    *counts[k] = count;
    if (status != 0) return status;
  }
  return 0;
}

std::int32_t LOADH(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const auto kinds = conductor_kinds();
  const std::int32_t expected[3] = {s.nGL, s.nGR, s.nGF};
  const std::int32_t lists[3] = {26, 27, 28};
  for (int k = 0; k < 3; ++k) {
    const KindLists& c = kinds[static_cast<std::size_t>(k)];
    std::int32_t count = 0;
    if (s.lists.present(lists[k])) {
      // The letters go into the same positions as LOADG's values: the current end less the
      // inter-model count.
      const std::int32_t off = d(c.word, s.m + 1) - expected[k];
      const std::int32_t status =
          read_list(s, "LOADH ", lists[k], off, cap(c.flags_count, c.acts->size()), *c.acts, count);
      if (status != 0) return status;
    }
    // A missing list counts 0, so it fails whenever LOADG read any inter-model value of the kind.
    // The rule quotes lists 22-24, which are these lists' numbers less 4.
    if (count_wrong(s, "LOADH ", lists[k], "inter-model activity letters", count, expected[k],
                    "One activity letter per inter-model conductor of list " + std::to_string(lists[k] - 4)))
      return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- LOADI

std::int32_t LOADI(LoadState& s) {
  Vec<std::int32_t> core = loader_core();
  const Mat<std::int32_t> d = dir();
  // The core's first words give the start and length of the three link tables and the start of the
  // identification area. The tables, together with 5 words for each new link, must fit below that
  // area.
  const std::int64_t w1 = core(kCoreTable1Start), w2 = core(kCoreTable1Length), w3 = core(kCoreTable2Start),
                     w4 = core(kCoreTable2Length), w5 = core(kCoreTable3Start), w6 = core(kCoreTable3Length),
                     w7 = core(kCoreIdArea);
  const std::int64_t ngl = s.nGL, ngr = s.nGR, ngf = s.nGF;
  const std::int64_t required = w1 + w2 + w4 + w6 + 5 * (ngl + ngr + ngf);
  if (w7 < required) {
    const std::int64_t need = static_cast<std::int64_t>(FLAGS.LenDynamicCore) + required - w7;
    // Suggests DYSTOR as the next multiple of 10000 strictly above the need: 23456 gives 30000,
    // and 20000 also gives 30000.
    const std::int64_t suggest = (need / 10000 + 1) * 10000;
    std::string text =
        "Insufficient dynamic storage@Reading node pairs for inter-model links@Need at least " + std::to_string(need) +
        " storage locations.<NL>" +
        "Set DYSTOR on the $EXECUTION line of the main model:<NL>   $EXECUTION, DYSTOR = " + std::to_string(suggest) +
        "@" + "Initialising model before solution";
    fatal_message(text_padded(text, 350), 1, "LOADI ");
  }
  const std::int64_t ld = core.size();
  std::int32_t status = 0;
  // Room for tables 1 and 3 to grow around table 2.
  std::int64_t start2 = w3;
  // Table 2 is moved up when it would leave table 1 too little room for its new linear records.
  // Example: table 1 at 1 with 10 words and 2 linear links means table 2 must start at 21 or
  // later.
  if (w3 < w1 + w2 + 5 * ngl) {
    start2 = w1 + w2 + 5 * ngl;
  } else if (w3 > w5 - 5 * (ngr + ngf) - w4) {
    start2 = w5 - 5 * (ngr + ngf) - w4;
  }
  // A computed start of 0, or the start it already has, leaves table 2 in place. An empty table
  // only has its start word changed.
  if (start2 != 0 && start2 != w3) {
    if (w4 > 0) {
      DBCOPI(static_cast<std::int32_t>(ld), static_cast<std::int32_t>(w4), static_cast<std::int32_t>(w3),
             static_cast<std::int32_t>(start2), core, status);
      if (status != 0) return status;
    }
    core(kCoreTable2Start) = static_cast<std::int32_t>(start2);
  }

  // Each call reads one list of node pairs and converts it into five-word records at `position`,
  // the end of its table.
  const auto read_links = [&](std::int32_t list, std::int64_t n, std::int64_t position, std::int32_t negate,
                              std::int32_t first_conductor) -> std::int32_t {
    if (!s.lists.present(list)) {
      // An absent list is accepted only when the submodel has no inter-model conductors of that
      // kind.
      if (n > 0) {
        detail(s, "LOADI ", "List " + std::to_string(list) + " (inter-model node pairs) is missing",
               std::to_string(n) + " inter-model conductors of this kind need their node pairs");
        return 1;
      }
      return 0;
    }
    std::int32_t st = 0;
    if (n == 0) {
      // Nothing to convert: the item must be empty.
      std::int32_t word = 0;
      std::int32_t count = 0;
      // Reads into a single word with room for one, so an item holding anything is caught, either
      // as a read failure or as a nonzero count.
      st = read_list(s, "LOADI ", list, 0, 1, Vec<std::int32_t>(&word, 1), count);
      if (st == 0 && count != 0) {
        report_count(s, "LOADI ", list, "inter-model node pairs", count, 0, "Four words per inter-model conductor");
        st = 1;
      }
      return st == 0 ? 0 : 1;
    }
    // The capacity 5n + 1 covers the five-word records SGTLNK writes from `position`. Any failing
    // status is reduced to 1.
    load_seams().sgtlnk(static_cast<std::int32_t>(5 * n + 1), static_cast<std::int32_t>(n), position, st, negate,
                        first_conductor, s.m, list, s.unit, core);
    return st == 0 ? 0 : 1;
  };

  // Linear links.
  status = read_links(30, ngl, core(kCoreTable1Start) + core(kCoreTable1Length), 0, d(kDirLinear, s.m + 1) - s.nGL + 1);
  if (status != 0) return status;
  // Each link adds one five-word record.
  core(kCoreTable1Length) += static_cast<std::int32_t>(5 * ngl);
  // Radiative links.
  status =
      read_links(31, ngr, core(kCoreTable2Start) + core(kCoreTable2Length), 0, d(kDirRadiative, s.m + 1) - s.nGR + 1);
  if (status != 0) return status;
  core(kCoreTable2Length) += static_cast<std::int32_t>(5 * ngr);
  // Fluidic links: table 3 moves down to make room; it ends where it always did.
  if (ngf > 0 && core(kCoreTable3Length) > 0) {
    DBCOPI(static_cast<std::int32_t>(ld), core(kCoreTable3Length), core(kCoreTable3Start),
           core(kCoreTable3Start) - static_cast<std::int32_t>(5 * ngf), core, status);
    if (status != 0) return status;
  }
  const std::int64_t start3 = core(kCoreTable3Start) - 5 * ngf;
  // Negate 1 marks fluidic records whose ends SGTLNK swaps by holding their conductor numbers
  // negated.
  status = read_links(32, ngf, start3 + core(kCoreTable3Length), 1, d(kDirFluidic, s.m + 1) - s.nGF + 1);
  if (status != 0) return status;
  core(kCoreTable3Start) = static_cast<std::int32_t>(start3);
  core(kCoreTable3Length) += static_cast<std::int32_t>(5 * ngf);
  return 0;
}

// ---------------------------------------------------------------- LOADJ

std::int32_t LOADJ(LoadState& s) {
  const Mat<std::int32_t> d = dir();
  // Expects two node numbers for each view-factor conductor that LOADF recorded for the submodel.
  // Pair positions are twice the conductor offsets.
  const std::int64_t expected = 2 * (static_cast<std::int64_t>(d(kDirVFac, s.m + 1)) - d(kDirVFac, s.m));
  if (!s.lists.present(34)) {
    if (expected != 0) {
      detail(s, "LOADJ ", "List 34 (view-factor node pairs) is missing",
             "The submodel has " + std::to_string(expected / 2) + " view-factor conductors");
      return 1;
    }
    return 0;
  }
  const std::int64_t off = 2 * static_cast<std::int64_t>(d(kDirVFac, s.m));
  const std::int32_t capacity = cap(2 * static_cast<std::int64_t>(FLAGS.NumVFacConds), gar_vfaccondnodepairs.size());
  std::int32_t count = 0;
  std::int32_t status = read_list(s, "LOADJ ", 34, off, capacity, gar_vfaccondnodepairs, count);
  if (status != 0) return status;
  if (count_wrong(s, "LOADJ ", 34, "view-factor node pairs", count, expected,
                  "Two node numbers per view-factor conductor of list 17"))
    return 1;
  const Vec<std::int32_t> numbers = submodel_thermal_numbers(s.m);
  const std::int32_t first = d(kDirThermalNodes, s.m);
  // Each node number is replaced by the node's global thermal index: the submodel's first offset
  // plus the place SOFNDI finds for it among the submodel's ascending numbers. For example, an
  // offset of 40 and place 3 give 43.
  for (std::int64_t i = off + 1; i <= off + count; ++i) {
    std::int32_t search = 0, found = 0, place = 0;
    const std::int32_t number = gar_vfaccondnodepairs(i);
    // A submodel without thermal nodes skips the search, so found stays 0 and the first pair is
    // refused.
    if (numbers.size() >= 1) SOFNDI(numbers, static_cast<std::int32_t>(numbers.size()), number, search, found, place);
    if (found != 1) {
      detail(s, "LOADJ ", "View-factor node pair names node " + std::to_string(number) + ", which is not a node",
             "Node numbers of list 34 must be thermal nodes of the submodel");
      return 1;
    }
    gar_vfaccondnodepairs(i) = first + place;
  }
  return 0;
}

// ---------------------------------------------------------------- LOADL

std::int32_t LOADL(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t m = s.m;
  // Names of all three kinds of constant share gar_userconstnames, so its room is the sum of the
  // three FLAGS counts.
  const std::int64_t total64 = static_cast<std::int64_t>(std::max(FLAGS.NumRealUserConstants, 0)) +
                               std::max(FLAGS.NumIntegerUserConstants, 0) + std::max(FLAGS.NumCharUserConstants, 0);
  const std::int32_t total = cap(total64, gar_userconstnames.size());
  const TextVec names = gar_userconstnames.vec();
  std::int32_t status = 0;
  // Each submodel's names end up ordered real, integer, character. The directory rows
  // kDirIntConstNames and kDirCharConstNames mark where the integer and character names begin.
  std::int32_t sp = d(kDirConstNames, m);

  // Integer names first, parked at the very end of the names.
  std::int32_t ni = 0;
  if (s.lists.present(45)) {
    status = read_list(s, "LOADL ", 45, sp, total, names, ni);
    if (status != 0) return status;
    if (ni > 0) {
      // List 45 arrives before the real names, so its names are moved to the last ni slots of the
      // array. For example, with sp 10, total 100 and ni 3, names read into 11-13 are parked at
      // 98-100.
      DBCOPZ(total, ni, sp + 1, total - ni + 1, names, status);
      if (status != 0) return status;
    }
  }
  // Integer values.
  std::int32_t count = 0;
  const std::int32_t off9 = d(kDirIntConsts, m);
  if (s.lists.present(46)) {
    status = read_list(s, "LOADL ", 46, off9, cap(FLAGS.NumIntegerUserConstants, gar_userconstvaluesint.size()),
                       gar_userconstvaluesint, count);
  }
  d(kDirIntConsts, m + 1) = off9 + count;
  if (status != 0) return status;
  // There must be one integer value per integer name. No names and no list 46 both count 0.
  if (count_wrong(s, "LOADL ", 46, "integer constant values", count, ni, "One value per name of list 45")) return 1;
  // Real names, then the parked integer names behind them. The parked names
  // are never overwritten: the real names may use the room before them only.
  std::int32_t nr = 0;
  if (s.lists.present(47)) {
    // The room total-ni ends just before the parked names. Continuing the example, 4 real names
    // fill 11-14.
    status = read_list(s, "LOADL ", 47, sp, total - ni, names, nr);
    if (status != 0) return status;
  }
  sp += nr;
  d(kDirIntConstNames, m) = sp;
  if (ni > 0) {
    // The parked names return behind the real names, to 15-17 in the example, so the character
    // names begin at 18.
    DBCOPZ(total, ni, total - ni + 1, sp + 1, names, status);
    if (status != 0) return status;
  }
  sp += ni;
  d(kDirCharConstNames, m) = sp;
  // Real values.
  count = 0;
  const std::int32_t off8 = d(kDirRealConsts, m);
  if (s.lists.present(48)) {
    status = read_list(s, "LOADL ", 48, off8, cap(FLAGS.NumRealUserConstants, gar_userconstvaluesreal.size()),
                       gar_userconstvaluesreal, count);
  }
  d(kDirRealConsts, m + 1) = off8 + count;
  if (status != 0) return status;
  if (count_wrong(s, "LOADL ", 48, "real constant values", count, nr, "One value per name of list 47")) return 1;
  // Character names.
  std::int32_t nc = 0;
  if (s.lists.present(49)) {
    // Character names are read at sp with the full room.
    status = read_list(s, "LOADL ", 49, sp, total, names, nc);
    if (status != 0) return status;
  }
  sp += nc;
  // All three name rows get the same end, so the next submodel's names of every kind start after
  // this one's character names.
  d(kDirConstNames, m + 1) = sp;
  d(kDirIntConstNames, m + 1) = sp;
  d(kDirCharConstNames, m + 1) = sp;
  // Character value pointers.
  count = 0;
  const std::int32_t off10 = d(kDirCharConsts, m);
  if (s.lists.present(50)) {
    status = read_list(s, "LOADL ", 50, off10, cap(FLAGS.NumCharUserConstants, gar_userconstpointerschar.size()),
                       gar_userconstpointerschar, count);
  }
  d(kDirCharConsts, m + 1) = off10 + count;
  if (status != 0) return status;
  if (count_wrong(s, "LOADL ", 50, "character constant pointers", count, nc, "One pointer per name of list 49"))
    return 1;
  // Character values.
  count = 0;
  const std::int32_t off15 = d(kDirCharElements, m);
  if (s.lists.present(51)) {
    status = read_list(s, "LOADL ", 51, off15, cap(FLAGS.NumCharUserElements, gar_userconstvalueschar.size()),
                       gar_userconstvalueschar, count);
  }
  d(kDirCharElements, m + 1) = off15 + count;
  if (status != 0) return status;
  // Character values and character constants must come together: one without the other is refused.
  if ((count > 0) != (nc > 0)) {
    detail(s, "LOADL ",
           nc > 0 ? "Character constants without values (list 51)" : "Character values (list 51) without constants",
           "The submodel has " + std::to_string(nc) + " character constants and " + std::to_string(count) +
               " value elements");
    return 1;
  }
  // Each pointer is the first character of its constant's value among the
  // submodel's own values (list 51); each value ends with a NUL character.
  const std::int64_t characters = static_cast<std::int64_t>(count) * std::max(FLAGS.LenCharValue, 0);
  for (std::int32_t k = 1; k <= nc; ++k) {
    const std::int64_t p = gar_userconstpointerschar(static_cast<std::int64_t>(off10) + k);
    if (p >= 1 && p <= characters) continue;
    detail(
        s, "LOADL ",
        "Character constant " + std::string(text_trimmed(names(sp - nc + k).view())) + " points at no character value",
        "List 50: its pointer " + std::to_string(p) + " is not within the " + std::to_string(characters) +
            " characters of the submodel's values (list 51)");
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- LOADP / LOADQ

std::int32_t LOADP(LoadState& s) {
  if (!s.lists.present(66)) {
    detail(s, "LOADP ", "List 66 (identification record) is missing", "Every submodel block holds it");
    return 1;
  }
  Vec<std::int32_t> core = loader_core();
  const std::int64_t start = core(kCoreIdArea);
  // Read into the identification area only, never into the queue behind it.
  const std::int64_t end = core(kCoreQueueStart) - 1;
  std::int32_t count = 0;
  const std::int32_t status =
      read_list(s, "LOADP ", 66, start - 1, static_cast<std::int32_t>(end), core, count, end - start + 1);
  if (status != 0) return status;
  // Any count other than kIdRecordWords is refused, so the word positions used below are always
  // within the record read.
  if (count_wrong(s, "LOADP ", 66, "identification record", count, kIdRecordWords, "The record has 205 words"))
    return 1;
  // Copies three counts from the record into s.fluid_link_counts, and then the block table, row
  // after row, from kIdRecordPairWords past the start.
  for (int k = 0; k < 3; ++k) s.fluid_link_counts[static_cast<std::size_t>(k)] = core(start + 69 + k);
  for (int k = 0; k < kBlockTableRows * kBlockTableColumns; ++k) {
    s.block_table[static_cast<std::size_t>(k)] = core(start + kIdRecordPairWords + k);
  }
  return 0;
}

std::int32_t LOADQ(LoadState& s) {
  if (!s.lists.present(68)) {
    detail(s, "LOADQ ", "List 68 (control constants) is missing", "Every submodel block holds it");
    return 1;
  }
  const std::int32_t li = std::max(FLAGS.NumCCLocalInt, 0);
  const std::int32_t lr = std::max(FLAGS.NumCCLocalReal, 0);
  const std::int32_t gi = std::max(FLAGS.NumCCGlobalInt, 0);
  const std::int32_t gr = std::max(FLAGS.NumCCGlobalReal, 0);
  const std::int32_t length = li + lr + gi + gr;
  // The buffer holds at least one element, so its data pointer is valid even when every count is
  // 0.
  std::vector<double> buffer(static_cast<std::size_t>(std::max(length, 1)), 0.0);
  std::int32_t count = 0;
  const std::int32_t status = read_list(s, "LOADQ ", 68, 0, length, Vec<double>(buffer.data(), length), count);
  if (status != 0) return status;
  // The main model's list holds every global control constant: without them
  // the solutions would run on zeros (TABS, STEFAN, DTMAX), so a list of
  // another length fails the loading.
  if (s.m == 1 && count_wrong(s, "LOADQ ", 68, "control constants", count, length,
                              "The main model's list holds every local and global control constant"))
    return 1;
  // Another submodel's list may drop global constants, which are taken from the main model only. A
  // list too short to hold even the local ones is ignored with a severity-2 warning, and loading
  // goes on.
  if (count < li + lr) {
    SETERX("List 68 (control constants) of " + where(s) + " holds " + std::to_string(count) +
               " values@Its values are ignored@The main model's list holds " + std::to_string(length) +
               " values, every other submodel's at least " + std::to_string(li + lr),
           2, 1, "LOADQ ");
    return 0;
  }
  const auto names = cc_storage_order_names();
  std::vector<std::string> bad;
  // A value that is not a 32-bit integer is stored as kUndefined. Its name and value are kept for
  // a warning once every constant is stored, and "?" stands for a name beyond the storage-order
  // table.
  const auto convert = [&](double v, std::size_t name_index) {
    bool ok = true;
    const std::int32_t r = real_to_int32(v, ok);
    if (!ok) {
      char text[40];
      std::snprintf(text, sizeof text, "%.6G", v);
      bad.push_back(std::string(name_index < names.size() ? names[name_index] : "?") + " = " + text);
    }
    return r;
  };
  const auto at = [&](std::int64_t j) { return buffer[static_cast<std::size_t>(j - 1)]; };
  for (std::int32_t j = 1; j <= li; ++j) {
    // Local constants of submodel m occupy their own block of LOCI: with 5 per submodel, constant
    // 2 of submodel 3 goes to 12. A position beyond LOCI is left unset.
    const std::int64_t k = static_cast<std::int64_t>(s.m - 1) * li + j;
    const std::int32_t v = convert(at(j), static_cast<std::size_t>(j - 1));
    if (k <= LOCI.size()) LOCI(k) = v;
  }
  for (std::int32_t j = 1; j <= lr; ++j) {
    const std::int64_t k = static_cast<std::int64_t>(s.m - 1) * lr + j;
    if (k <= LOCR.size()) LOCR(k) = at(li + j);
  }
  if (s.m == 1) {
    // Global integers and reals are copied in storage order into consecutive fields of GLOI and
    // GLOR, up to the number each holds. The names of the integer constants follow the
    // kNumLocalInt local names.
    const std::int32_t ni = std::min(gi, kNumGlobalInt);
    for (std::int32_t j = 1; j <= ni; ++j) {
      const std::int32_t v = convert(at(li + lr + j), static_cast<std::size_t>(kNumLocalInt + j - 1));
      std::memcpy(reinterpret_cast<char*>(&GLOI) + sizeof(std::int32_t) * static_cast<std::size_t>(j - 1), &v,
                  sizeof v);
    }
    const std::int32_t nr = std::min(gr, kNumGlobalReal);
    for (std::int32_t j = 1; j <= nr; ++j) {
      const double v = at(li + lr + gi + j);
      std::memcpy(reinterpret_cast<char*>(&GLOR) + sizeof(double) * static_cast<std::size_t>(j - 1), &v, sizeof v);
    }
  }
  for (const std::string& b : bad) {
    SETERX("LOADQ: Integer control constant " + b + " is not a 32-bit integer@Loading the control constants of " +
               where(s) + "@The constant is left undefined",
           2, 2, "LOADQ ");
  }
  return 0;
}

// ---------------------------------------------------------------- LOADEM

std::int32_t LOADEM(LoadState& s) {
  const Mat<std::int32_t> d = dir();
  struct PairList {
    std::int32_t list;
    GarInt* pairs;
    std::int32_t flags_count;
    const char* what;
  };
  // The three pair lists are read from the first position of their arrays, not at a directory
  // offset.
  const PairList lists[3] = {
      {69, &gar_linearcondnodepairs, FLAGS.NumLinearConds, "linear conductor node pairs"},
      {70, &gar_radiativecondnodepairs, FLAGS.NumRadiativeConds, "radiative conductor node pairs"},
      {71, &gar_fluidiccondnodepairs, FLAGS.NumFluidicConds, "fluidic conductor node pairs"}};
  // View-factor pairs follow the radiative pairs and the store numbers their
  // entries after the radiative conductors of list 15, in the radiative
  // arrays: they must be among the radiative values, or they would name
  // conductors of other submodels or beyond the arrays.
  const bool vf = s.lists.present(34);
  const std::int64_t n = d(kDirThermalNodes, s.m + 1) - d(kDirThermalNodes, s.m);
  // Counts every pair of the submodel's n thermal nodes: n(n-1)/2, so 4 nodes give 6 pairs.
  const std::int64_t nvf = vf ? n * (n - 1) / 2 : 0;
  const auto refuse_view_factors = [&](std::int64_t pair_values) {
    detail(s, "LOADEM", "The view-factor pairs of list 34 do not fit the radiative conductors",
           "List 70 holds " + std::to_string(pair_values / 2) + " pairs: " + std::to_string(nvf) +
               " view-factor pairs of " + std::to_string(n) +
               " nodes behind the radiative ones; their entries are "
               "numbered among the " +
               std::to_string(s.own[1]) +
               " radiative conductors of list 15, which must "
               "hold their values too (list 17 holds " +
               std::to_string(s.own[3]) + ")");
    return 1;
  };
  for (int k = 0; k < 3; ++k) {
    const PairList& p = lists[k];
    std::int32_t count = 0;
    if (s.lists.present(p.list)) {
      const std::int32_t status = read_list(
          s, "LOADEM", p.list, 0, cap(2 * static_cast<std::int64_t>(p.flags_count), p.pairs->size()), *p.pairs, count);
      // When list 70 overflows and view factors are present, the view-factor explanation is added
      // before the read's own status is returned. The overflow is then described as the own
      // radiative pairs plus the view-factor pairs.
      if (status == 2 && k == 1 && vf) refuse_view_factors(2 * (s.own[1] + nvf));
      if (status != 0) return status;
    }
    s.pair_words[static_cast<std::size_t>(k)] = count;
  }
  // Every own conductor has exactly one node pair: the store numbers the
  // conductors by their pairs.
  if (vf && (s.pair_words[1] != 2 * s.own[1] || s.own[1] < nvf || s.own[3] != nvf)) {
    return refuse_view_factors(s.pair_words[1]);
  }
  // Each kind must hold two node numbers per own conductor that LOADF recorded.
  for (int k = 0; k < 3; ++k) {
    const std::int64_t expected = 2 * static_cast<std::int64_t>(s.own[static_cast<std::size_t>(k)]);
    if (s.pair_words[static_cast<std::size_t>(k)] != expected) {
      report_count(s, "LOADEM", lists[k].list, lists[k].what, s.pair_words[static_cast<std::size_t>(k)], expected,
                   "Two node numbers per conductor of list " + std::to_string(14 + k));
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- LOADEN and coordinates

namespace {

// Reads three consecutive lists at the node offset, each holding one value per node; their values
// are not checked for being finite. A submodel without list 1 reads none of them.
std::int32_t load_node_triple(LoadState& s, std::string_view routine, std::int32_t first_list,
                              std::array<GarReal*, 3> targets, const char* what) {
  if (!s.has_nodes) return 0;
  const std::int32_t off = dir()(kDirThermalNodes, s.m);
  for (int k = 0; k < 3; ++k) {
    std::int32_t count = 0;
    GarReal& t = *targets[static_cast<std::size_t>(k)];
    const std::int32_t status =
        read_list(s, routine, first_list + k, off, cap(FLAGS.NumThermalNodes, t.size()), t, count);
    if (status != 0) return status;
    if (count_wrong(s, routine, first_list + k, what, count, s.n, "One value per node of list 1")) return 1;
  }
  return 0;
}

}  // namespace

std::int32_t LOADEN(LoadState& s) {
  return load_node_triple(
      s, "LOADEN", 72,
      {&gar_thermalnodeincidentfluxesalbedo, &gar_thermalnodeincidentfluxesplanet, &gar_thermalnodeincidentfluxessolar},
      "incident fluxes");
}

std::int32_t LoadThermalNodeCoordinates(LoadState& s) {
  return load_node_triple(s, "LoadThermalNodeCoordinates", 96,
                          {&gar_thermalnodecoordsx, &gar_thermalnodecoordsy, &gar_thermalnodecoordsz},
                          "node coordinates");
}

// ---------------------------------------------------------------- LOADNA

std::int32_t LOADNA(LoadState& s) {
  Mat<std::int32_t> d = dir();
  const std::int32_t off = d(kDirAliases, s.m);
  // Without list 107 the submodel's alias range is made empty, and list 108 is not looked for.
  if (!s.lists.present(107)) {
    d(kDirAliases, s.m + 1) = off;
    return 0;
  }
  std::int32_t a = 0;
  std::int32_t status =
      read_list(s, "LOADNA", 107, off, cap(FLAGS.NumNodeAliases, gar_nodealiasnames.size()), gar_nodealiasnames, a);
  if (status != 0) return status;
  std::int32_t count = 0;
  status = read_list(s, "LOADNA", 108, off, cap(FLAGS.NumNodeAliases, gar_nodealiasnumbers.size()),
                     gar_nodealiasnumbers, count);
  if (status != 0) return status;
  if (count_wrong(s, "LOADNA", 108, "node alias numbers", count, a, "One node number per alias of list 107")) return 1;
  // Numbers below 1 are refused here. Whether each alias names a node of the submodel is checked
  // later, once the fluid nodes are known.
  for (std::int64_t i = off + 1; i <= off + a; ++i) {
    if (gar_nodealiasnumbers(i) >= 1) continue;
    detail(s, "LOADNA", "Node alias " + std::string(text_trimmed(gar_nodealiasnames(i).view())) + " names no node",
           "List 108: its node number " + std::to_string(gar_nodealiasnumbers(i)) + " is not a node number");
    return 1;
  }
  for (std::int64_t i = off + 2; i <= off + a; ++i) {
    // The comparison must be strictly greater, so duplicate aliases are refused as well as
    // descending ones.
    if (text_compare(gar_nodealiasnames(i).view(), gar_nodealiasnames(i - 1).view()) <= 0) {
      detail(s, "LOADNA", "The node aliases of list 107 are not in ascending order",
             "Alias \"" + std::string(text_trimmed(gar_nodealiasnames(i).view())) + "\" follows \"" +
                 std::string(text_trimmed(gar_nodealiasnames(i - 1).view())) +
                 "\"; aliases are looked up by bisection");
      return 1;
    }
  }
  // The end column is written only after every check passes.
  d(kDirAliases, s.m + 1) = off + a;
  return 0;
}

// ---------------------------------------------------------------- alias nodes

// Every alias of the submodel stands for one of its thermal or fluid nodes:
// the look-ups that take an alias search its number there. Checked once the
// fluid nodes (read after the aliases) are known.
namespace {
std::int32_t check_alias_nodes(LoadState& s) {
  const Mat<std::int32_t> d = dir();
  const Vec<std::int32_t> thermal = submodel_thermal_numbers(s.m);
  const std::int64_t f0 = d(kDirFluidNodes, s.m);
  const std::int64_t nf = d(kDirFluidNodes, s.m + 1) - f0;
  // The fluid node range comes from the directory row that LOADEF fills, which is why this check
  // runs after it.
  const Vec<std::int32_t> fluid = nf >= 1 ? gar_fluidnodenums.vec().tail(f0 + 1, nf) : Vec<std::int32_t>{};
  const auto among = [](Vec<std::int32_t> numbers, std::int32_t number) {
    std::int32_t search = 0, found = 0, place = 0;
    if (numbers.size() >= 1) SOFNDI(numbers, static_cast<std::int32_t>(numbers.size()), number, search, found, place);
    return found == 1;
  };
  for (std::int64_t i = d(kDirAliases, s.m) + 1; i <= d(kDirAliases, s.m + 1); ++i) {
    const std::int32_t number = gar_nodealiasnumbers(i);
    if (among(thermal, number) || among(fluid, number)) continue;
    detail(s, "LOADNA", "Node alias " + std::string(text_trimmed(gar_nodealiasnames(i).view())) + " names no node",
           "List 108: its node number " + std::to_string(number) + " is not a node of the submodel");
    return 1;
  }
  return 0;
}
}  // namespace

// ---------------------------------------------------------------- stages
//
// The three stages of a submodel block, each a table of its loaders in list
// order. The loaders of user arrays (LOADM, SAPTUP) are in
// list_loaders_arrays.cpp, those of the fluid lists (LOADEF, LOADFF, LOADGF,
// LOADFN) in list_loaders_fluid.cpp, the helpers they share in
// list_loader_support.hpp; the others are above.

std::int32_t LOADC1(LoadState& s) {
  // LOADG must precede LOADH and LOADI, and LOADF must precede LOADJ: each takes the counts or
  // directory ends the earlier step recorded.
  std::int32_t status = run_steps(s, {{LOADE, 0, 0, "NODAL PROPERTIES"},
                                      {LOADF, 0, 0, "SIMPLE CONDUCTORS"},
                                      {LOADG, 0, 0, "INTER-MODEL COND VALUES"},
                                      {nullptr, 25, 25, "SKIP LIST 25"},
                                      {LOADH, 0, 0, "INTER-MODEL COND FLAGS"},
                                      {nullptr, 29, 29, "SKIP LIST 29"},
                                      {LOADI, 0, 0, "INTER-MODEL NODE PAIRS"},
                                      {nullptr, 33, 33, "SKIP LIST 33"},
                                      {LOADJ, 0, 0, "GV NODE PAIRS"}});
  if (status != 0) return status;
  // List 35: the raw node-copy list, main model only, read into its own region.
  if (s.m == 1) {
    s.node_copy_words = 0;
    if (s.lists.present(35)) {
      Vec<std::int32_t> core = loader_core();
      const std::int64_t start = core(kCoreNodeCopy);
      // The region holds twice LenNodeCopyList words from its start word. The read's capacity
      // never reaches past the core, and the report gives the region as the room.
      const std::int64_t region = 2 * static_cast<std::int64_t>(std::max(FLAGS.LenNodeCopyList, 0));
      status = read_list(s, "LOADC1", 35, start - 1,
                         static_cast<std::int32_t>(std::min<std::int64_t>(start - 1 + region, core.size())), core,
                         s.node_copy_words, region);
      // A list without its two header items (an item length of 0 or less)
      // would read as an absent list and lose its groups.
      if (status == 0 && s.node_copy_words == 0) {
        report_count(s, "LOADC1", 35, list_meaning(35), 0, 4,
                     "The list starts with its two header items (twice its item count, the number of groups); an "
                     "empty list is 4, 0, 0, 0");
        status = 1;
      }
    }
  } else {
    // Other submodels' node-copy lists are skipped unread.
    status = skip_lists(s, 35, 35);
  }
  // A failed read and a failed skip both report under the label "SKIP LIST 35".
  if (status != 0) return s.fail("SKIP LIST 35", status);
  return run_steps(s, {{nullptr, 36, 44, "SKIP LISTS 36-44"}});
}

std::int32_t LOADC2(LoadState& s) {
  // LOADP must precede LOADQ and the later steps' use of the identification record's counts, and
  // LOADL precedes LOADM. The skips cover lists 75-95, 99-106 and 109-200. Lists 96-98 are the
  // coordinates and lists 107-108 the aliases.
  return run_steps(s, {{LOADL, 0, 0, "USER CONSTANTS"},
                       {LOADM, 0, 0, "ARRAYS"},
                       {LOADP, 0, 0, "ID CARD INFO"},
                       {nullptr, 67, 67, "SKIP LIST 67"},
                       {LOADQ, 0, 0, "CONTROL CONSTANTS"},
                       {LOADEM, 0, 0, "LISTS 69-71"},
                       {LOADEN, 0, 0, "ENTITIES QAI, QEI AND QSI"},
                       {nullptr, 75, 95, "SKIP LISTS 75-106"},
                       {LoadThermalNodeCoordinates, 0, 0, "ENTITIES FX, FY & FZ"},
                       {nullptr, 99, 106, "SKIP LISTS 99-106"},
                       {LOADNA, 0, 0, "NODE ALIASES"},
                       {nullptr, 109, 200, "SKIP LISTS 107-200"}});
}

std::int32_t LOADC3(LoadState& s) {
  // A failed alias check reports under the same stage label as LOADNA in LOADC2.
  return run_steps(s, {{LOADEF, 0, 0, "FLUID NODE PROPS"},
                       {check_alias_nodes, 0, 0, "NODE ALIASES"},
                       {LOADFF, 0, 0, "FLUID CONDUCTORS"},
                       {LOADGF, 0, 0, "FLUID INTER-MODEL LINKS"},
                       {nullptr, 229, 230, "SKIP LISTS 229-230 FLUID"},
                       {LOADFN, 0, 0, "NEW FLUID NODE ENTITIES"}});
}

}  // namespace tna
