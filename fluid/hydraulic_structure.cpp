#include "fluid/hydraulic_structure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "frame/strings.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

// The flows at which a row of links is asked its drop (judge_row): about
// each flow along the row at which one of its links is at rest, every
// magnitude from kRowLeastFlow to kRowMostFlow (kg/s) kRowFlowStep apart,
// of either sign; and the margin, of the drop asked most (or least), by
// which the fixed pressures' difference must lie beyond it. The margin
// covers the sampling: where the row's drop has its extreme inside the
// range (a hump), samples 1 % apart in flow miss the extreme by the order
// of (1 %)^2 of it, the drop being flat there; elsewhere the extreme lies
// at an end of the range, where it is sampled.
constexpr double kRowLeastFlow = 1.0e-12, kRowMostFlow = 1.0e4, kRowFlowStep = 1.01, kRowMargin = 1.0e-2;
// A row's flow on its law (start_on_rows_and_dead_ends) is found in at most so
// many halvings (some 60 reach the double's resolution from 1 % apart).
constexpr int kRowRootHalvings = 200;
// The rounds of a link's law in which a row's walk finds the pressure of
// the link's far end (row_walk): the law's fluid at the far end follows the
// far end's pressure, which the law gives; the drops of water move by some
// 1E-9 of themselves from the second round to the third, those of air by
// some 1E-3 where a link drops a tenth of the pressure.
constexpr int kWalkRounds = 3;
// A row is first asked at every kCoarseSamples-th of those magnitudes (some
// 1.01^232 = 10 apart): where those already find the fixed pressures'
// difference between drops the row asks, every magnitude would, and the
// row is left after a few dozen walks instead of thousands. Only a row
// they do not leave so is asked at every magnitude, as a refusal needs.
constexpr std::size_t kCoarseSamples = 232;
// The flow at which a row's walk leaves the range is found to this
// fraction of itself, in at most so many halvings (sample_towards_edge).
constexpr double kRowEdgeWidth = 1.0e-12;
constexpr int kRowEdgeHalvings = 100;

// The magnitudes of the flows about a rest, kRowLeastFlow to kRowMostFlow
// kRowFlowStep apart (each the last times the step, as the samples always
// were).
const std::vector<double>& row_magnitudes() {
  static const std::vector<double> magnitudes = [] {
    std::vector<double> q;
    for (double m = kRowLeastFlow; m <= kRowMostFlow; m *= kRowFlowStep) q.push_back(m);
    return q;
  }();
  return magnitudes;
}

std::int32_t first_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l) - 1); }
std::int32_t second_of(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * static_cast<std::int64_t>(l)); }

}  // namespace

HydraulicStructure::HydraulicStructure(std::int32_t couple, Vec<double> volume_rates, Vec<std::int32_t> marks,
                                       Vec<std::int32_t> queue)
    : couple_(couple), volume_rates_(volume_rates), marks_(marks), queue_(queue) {}

std::int32_t HydraulicStructure::new_search() {
  // The marks are cleared at the first search: most calls of the passes
  // make none.
  if (number_ == 0) std::fill(marks_.begin(), marks_.end(), 0);
  return ++number_;
}

bool HydraulicStructure::carries(std::int32_t l) {
  return gar_massflowlinkstatuses(l)[0] == 'A' && !SMINDL(gar_massflowlinkfittinglosses(l));
}

bool HydraulicStructure::stores_mass(std::int32_t k) const {
  return couple_ != 0 && (volume_rates_(k) != 0.0 || gar_fluidnodecompliances(k) != 0.0);
}

bool HydraulicStructure::dead_end_branch(std::int32_t node, std::int32_t link, std::int32_t far, double& inflow) {
  const FluidStoreView store;
  const std::int32_t number = new_search();
  std::int32_t queued = 1;
  queue_(1) = far;
  marks_(far) = number;
  inflow = 0.0;
  for (std::int32_t at = 1; at <= queued; ++at) {
    const std::int32_t k = queue_(at);
    if (k == node || fixed_pressure(k) || stores_mass(k)) return false;
    inflow += gar_fluidnodemassflowsources(k);
    for (const PcsEntry e : store.links(k)) {
      if (e.conductor == link || !carries(e.conductor) || marks_(e.neighbour) == number) continue;
      marks_(e.neighbour) = number;
      queue_(++queued) = e.neighbour;
    }
  }
  return true;
}

ForcedPressure HydraulicStructure::forced_pressure(std::int32_t node, const LinkDrops& law) {
  std::vector<ForcedStep> path;
  ForcedPressure r = path_to_root(node, path);
  if (r.kind == ForcedPressure::Kind::none) return r;
  const double start = gar_fluidnodepressures(r.root);
  const double p = walk_back(path, start, law);
  r.pressure = r.kind == ForcedPressure::Kind::absolute ? p : p - start;
  return r;
}

// The path from free node `node` to its root, into `path`: each link,
// whether the path leaves it by its second node (from its first), and the
// flow the balances set in it, from its first node to its second. The
// pressure's kind and root, or kind none where the node has no such path.
ForcedPressure HydraulicStructure::path_to_root(std::int32_t node, std::vector<ForcedStep>& path) {
  const FluidStoreView store;
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  ForcedPressure r;
  std::int32_t at = node;
  for (std::int32_t count = 0; !fixed_pressure(at); ++count) {
    if (count > nl) return r;
    std::int32_t toward = 0;
    double out = 0.0;  // the flow from the node's side through `toward`
    for (const PcsEntry e : store.links(at)) {
      if (!carries(e.conductor)) continue;
      if (dead_end_branch(e.neighbour, e.conductor, at, out)) {
        toward = e.conductor;
        break;
      }
    }
    if (toward == 0) {
      // The branch's root: a free node of a loop or a row.
      if (at == node) return r;
      r.kind = ForcedPressure::Kind::above_root;
      break;
    }
    const bool from_first = first_of(toward) == at;
    path.push_back({toward, from_first, from_first ? out : -out});
    at = from_first ? second_of(toward) : first_of(toward);
  }
  if (r.kind == ForcedPressure::Kind::none) r.kind = ForcedPressure::Kind::absolute;
  r.root = at;
  return r;
}

// The path walked back from its root, at the root's pressure `start`: each
// link's near end from its far end in kWalkRounds rounds of its law
// (P(first) - P(second) = D(m)), each end's fluid at the pressure the walk
// gives it, as a row's walk; once the walk leaves the range a fluid's
// pressure can have, the links beyond take their ends' fluid at the last
// pressure inside it. The pressure the walk gives the path's first node.
double HydraulicStructure::walk_back(const std::vector<ForcedStep>& path, double start, const LinkDrops& law) {
  const double pabs = GLOR.PABS;
  double p = start, fluid = start;
  bool inside = true;
  for (std::size_t i = path.size(); i-- > 0;) {
    const ForcedStep& s = path[i];
    // The walk goes from the path's far node (toward the root) to its near
    // one: from the link's second node where the path left by it.
    double p_near = p;
    for (int round = 0; round < kWalkRounds; ++round) {
      const double at_near = inside ? p_near : fluid, at_far = inside ? p : fluid;
      const double d = s.from_first ? law.drop_at(s.link, s.m, at_near, at_far) : law.drop_at(s.link, s.m, at_far, at_near);
      p_near = s.from_first ? p + d : p - d;
      if (!inside) break;
      if (!physical_pressure(p_near + pabs)) {
        inside = false;
        fluid = p;
        break;
      }
    }
    p = p_near;
  }
  return p;
}

void HydraulicStructure::refuse_forced_pressure(std::int32_t node, const LinkDrops& law) {
  const ForcedPressure forced = forced_pressure(node, law);
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Hydraulic network has no physical state@The flows its links must carry ask ";
  if (forced.kind == ForcedPressure::Kind::absolute) {
    if (physical_pressure(forced.pressure + GLOR.PABS)) return;
    text += "pressure " + scientific(forced.pressure) + " Pa, which no fluid can have";
  } else if (forced.kind == ForcedPressure::Kind::above_root) {
    // Whatever pressure in the range the root has, the node's lies the
    // difference away from it: beyond the range where the difference is
    // as wide as the range itself.
    if (std::fabs(forced.pressure) < kFarAbovePropertyTables) return;
    text += "a pressure that differs from node " + std::to_string(gar_fluidnodenums(forced.root)) + "'s by " +
            scientific(forced.pressure) + " Pa, more than the range a fluid's pressure can have";
  } else {
    return;
  }
  fluid_step_fatal(std::move(text), node, 2, "FLHYAS");
}

// Each row of links between two fixed pressures, once (row_from): f(start,
// first link, end, row).
template <class F>
void HydraulicStructure::for_each_row(F&& f) {
  std::vector<RowLink> row;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    if (!carries(l)) continue;
    for (const std::int32_t start : {first_of(l), second_of(l)}) {
      std::int32_t end = 0;
      if (fixed_pressure(start) && row_from(start, l, row, end)) f(start, l, end, row);
    }
  }
}

void HydraulicStructure::judge_rows_of_links(const LinkDrops& law) {
  if (rows_judged_) return;
  rows_judged_ = true;
  row_brackets_.clear();
  for_each_row([&](std::int32_t start, std::int32_t first, std::int32_t end, const std::vector<RowLink>& row) {
    row_brackets_.push_back(judge_row(start, first, end, row, law));
  });
}

// The link by which free node `node` passes on the flow a row brings it by
// link `from`: its one other link that carries a flow and does not lead into
// a dead-end branch; 0 where it has none or several, or stores mass.
// `inflow`: what the node brings into the row, its source and its branches'.
// A source of any size enters so: one too small to move a drop moves none
// of the row's.
std::int32_t HydraulicStructure::passed_on(std::int32_t node, std::int32_t from, double& inflow,
                                           std::size_t row_index) {
  if (stores_mass(node)) return 0;
  inflow = gar_fluidnodemassflowsources(node);
  const FluidStoreView store;
  // A node with one other link that carries a flow passes the row on by
  // it, unasked whether it leads into a dead-end branch: where it does, the
  // walk on through the branch meets no fixed node, and the row is none
  // either way. (Asked at each of its nodes, the search of what lies
  // beyond, round the rest of the row, grew the walk of a long row with
  // the square of its length.)
  std::int32_t only = 0, others = 0;
  for (const PcsEntry e : store.links(node))
    if (e.conductor != from && carries(e.conductor)) {
      only = e.conductor;
      ++others;
    }
  if (others == 1) return only;
  std::int32_t other = 0;
  for (const PcsEntry e : store.links(node)) {
    if (e.conductor == from || !carries(e.conductor)) continue;
    double brought = 0.0;
    if (dead_end_branch(node, e.conductor, e.neighbour, brought)) {
      inflow += brought;
      add_branch_steps(row_index, node, e.conductor, e.neighbour);
      continue;
    }
    if (other != 0) return 0;
    other = e.conductor;
  }
  return other;
}

// The row that leaves fixed node `start` by link `first`, into `row`: each
// link with its sense along the row (1 where the row runs from the link's
// first node) and what the row's nodes before it bring in, so that it
// carries m + brought along the row at a flow m. Whether the row ends at a
// fixed node, `end`, and is taken from there (once, from its lower end).
bool HydraulicStructure::row_from(std::int32_t start, std::int32_t first, std::vector<RowLink>& row,
                                  std::int32_t& end) {
  row.clear();
  branch_steps_.clear();
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  std::int32_t at = start, link = first, count = 0;
  double brought = 0.0;
  for (;;) {
    row.push_back({link, first_of(link) == at ? 1.0 : -1.0, brought});
    at = first_of(link) == at ? second_of(link) : first_of(link);
    if (fixed_pressure(at)) break;
    double inflow = 0.0;
    link = passed_on(at, link, inflow, row.size() - 1);
    if (link == 0 || ++count > nl) return false;
    brought += inflow;
  }
  end = at;
  return !(end < start || (end == start && link < first));
}

// The drop from the row's start to its end its laws ask at a flow m along
// it.
double HydraulicStructure::row_drop(const std::vector<RowLink>& row, double m, const LinkDrops& law) {
  double sum = 0.0;
  for (const RowLink& r : row) sum += r.along * law.drop(r.link, r.along * (m + r.brought));
  return sum;
}

// The drop from the row's start to its end its laws ask at a flow m along
// it, walked from the start's fixed pressure: each node's fluid at the
// pressure the links before it give it (each link's far end found from its
// near one in kWalkRounds rounds of its law, the far end's fluid taken at
// the last round's pressure). NaN where a node's pressure leaves the range
// a fluid can have, or is not a number.
double HydraulicStructure::row_walk(const std::vector<RowLink>& row, std::int32_t start, double m,
                                    const LinkDrops& law, Vec<double> pressures) {
  double p = gar_fluidnodepressures(start);
  std::size_t next_step = 0;
  branch_pressures_.resize(branch_steps_.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const RowLink& r = row[i];
    const bool from_first = r.along > 0.0;
    p = walk_across(r.link, r.along * (m + r.brought), from_first, p, law);
    if (std::isnan(p)) return p;
    const std::int32_t at = from_first ? second_of(r.link) : first_of(r.link);
    if (fixed_pressure(at)) continue;
    if (!pressures.empty()) pressures(at) = p;
    // The dead-end branches off the node, walked from its pressure, their
    // flows those their sources set: a flow of the row that takes a
    // branch's pressure out of the range is no state of it either.
    for (; next_step < branch_steps_.size() && branch_steps_[next_step].row_index == i; ++next_step) {
      const BranchStep& b = branch_steps_[next_step];
      const double from = b.parent < 0 ? p : branch_pressures_[static_cast<std::size_t>(b.parent)];
      const double there = walk_across(b.link, b.m, b.enters_first, from, law);
      if (std::isnan(there)) return there;
      branch_pressures_[next_step] = there;
      if (!pressures.empty()) pressures(b.node) = there;
    }
  }
  return gar_fluidnodepressures(start) - p;
}

// The pressure at the far end of link l carrying flow m (first to second)
// where the walk enters it at `near` (its first node where `from_first`):
// P(first) - P(second) = D(m) in kWalkRounds rounds of its law, the far
// end's fluid at the last round's pressure. NaN where it leaves the range a
// fluid's pressure can have.
double HydraulicStructure::walk_across(std::int32_t l, double m, bool from_first, double near, const LinkDrops& law) {
  const double pabs = GLOR.PABS;
  double far = near;
  for (int round = 0; round < kWalkRounds; ++round) {
    const double d = from_first ? law.drop_at(l, m, near, far) : law.drop_at(l, m, far, near);
    far = from_first ? near - d : near + d;
    if (!physical_pressure(far + pabs)) return std::numeric_limits<double>::quiet_NaN();
  }
  return far;
}

// The links of the dead-end branch that link `link` of row node `node`
// leads into (far node `far`), as the row's walk takes them after the row's
// link `row_index`: a tree of the branch (the first link by which a search
// from `far` meets each node) in the order met, each carrying what the
// sources beyond it sum to towards the row; the links that close a loop
// carry none, and are not walked.
void HydraulicStructure::add_branch_steps(std::size_t row_index, std::int32_t node, std::int32_t link,
                                          std::int32_t far) {
  const FluidStoreView store;
  const std::int32_t number = new_search();
  const std::size_t first = branch_steps_.size();
  branch_steps_.push_back({row_index, -1, link, far, first_of(link) == node, 0.0});
  marks_(far) = number;
  marks_(node) = number;
  for (std::size_t at = first; at < branch_steps_.size(); ++at) {
    const std::int32_t k = branch_steps_[at].node;
    for (const PcsEntry e : store.links(k)) {
      if (!carries(e.conductor) || e.conductor == branch_steps_[at].link || marks_(e.neighbour) == number) continue;
      marks_(e.neighbour) = number;
      branch_steps_.push_back({row_index, static_cast<std::int32_t>(at - first), e.conductor, e.neighbour,
                               first_of(e.conductor) == k, 0.0});
    }
  }
  // What each node's sources beyond it sum to, from the far end back; the
  // link carries it from the node towards its parent.
  std::vector<double> beyond(branch_steps_.size() - first, 0.0);
  for (std::size_t i = beyond.size(); i-- > 0;) {
    BranchStep& b = branch_steps_[first + i];
    beyond[i] += gar_fluidnodemassflowsources(b.node);
    b.m = b.enters_first ? -beyond[i] : beyond[i];
    if (b.parent >= 0) beyond[static_cast<std::size_t>(b.parent)] += beyond[i];
    b.parent = b.parent < 0 ? -1 : b.parent + static_cast<std::int32_t>(first);
  }
}

// The flows about each one at which a link of the row is at rest (m =
// -brought; about 0 alone where the nodes bring nothing).
std::vector<double> HydraulicStructure::row_rests(const std::vector<RowLink>& row) {
  std::vector<double> rests;
  for (const RowLink& r : row)
    if (std::find(rests.begin(), rests.end(), -r.brought) == rests.end()) rests.push_back(-r.brought);
  return rests;
}

// What the flows judge_row samples ask of a row whose ends hold `held`:
// the least and the most of their drops, the flows the walk kept in the
// range with the drops they ask, and whether the walk of any left it.
struct HydraulicStructure::RowSamples {
  double held;
  double least = std::numeric_limits<double>::infinity(), most = -least;
  bool left_out = false;
  std::vector<std::pair<double, double>> taken{};

  // Flow m, whose walk asks d (NaN: it leaves the range); d.
  double add(double m, double d) {
    if (std::isnan(d)) {
      left_out = true;
      return d;
    }
    least = std::fmin(least, d);
    most = std::fmax(most, d);
    taken.emplace_back(m, d);
    return d;
  }
  bool above_most() const { return held > most + kRowMargin * std::fabs(most) + GLOR.MINDP; }
  bool below_least() const { return held < least - kRowMargin * std::fabs(least) - GLOR.MINDP; }
  // Whether the difference lies within the margin of what the flows taken
  // so far ask, above their least and below their most: so it stays
  // whatever further flows ask.
  bool leaves() const { return least <= most && !above_most() && !below_least(); }
};

// The row from fixed node `start` by link `first` to fixed node `end`: where
// no flow of its laws asks the difference of the two fixed pressures, the
// run ends; elsewhere the pairs of neighbouring flows sampled whose walks
// ask drops either side of that difference (brackets; none where the
// difference lies within the samples' margin of what they ask most or
// least).
std::vector<std::pair<double, double>> HydraulicStructure::judge_row(std::int32_t start, std::int32_t first, std::int32_t end,
                                     const std::vector<RowLink>& row, const LinkDrops& law) {
  RowSamples samples{gar_fluidnodepressures(start) - gar_fluidnodepressures(end)};
  if (sample_row(row, start, law, samples)) return brackets(samples.taken, samples.held);
  const std::int32_t node = first_of(first) == start ? second_of(first) : first_of(first);
  const double held = samples.held, least = samples.least, most = samples.most;
  if (!(least <= most)) refuse_row_without_state(start, end, node, "", 0.0, held, true);
  if (samples.above_most()) refuse_row_without_state(start, end, node, "at most ", most, held, samples.left_out);
  refuse_row_without_state(start, end, node, "at least ", least, held, samples.left_out);
}

// judge_row's samples of the row from fixed node `start`, into `samples`,
// until they leave the row (whether they did). The flows m are taken about
// each one at which a link of the row is at rest (m = -brought; about 0
// alone where the nodes bring nothing), so that each link's flow runs
// through the magnitudes kRowLeastFlow to kRowMostFlow of either sign; a
// flow whose walk takes a node's pressure out of the range is no state of
// the row's, and is left out. A difference within the margin of what the
// flows taken so far ask, above their least and below their most, stays so
// whatever further flows ask: the row is then left at once. (Where it is
// refused, the drops named are those of these flows alone: the same from
// any state of the passes.)
bool HydraulicStructure::sample_row(const std::vector<RowLink>& row, std::int32_t start, const LinkDrops& law,
                                    RowSamples& samples) {
  const auto asked = [&](double m) { return row_walk(row, start, m, law); };
  const auto sample = [&](double m) { return samples.add(m, asked(m)); };
  // Where a flow's walk leaves the range and the flow before it (nearer
  // the rest) does not, the flow at which it leaves is found between them
  // (by halves, to kRowEdgeWidth of itself) and its walk just inside is
  // taken too: where the drop rises or falls to the edge, the samples
  // alone miss what it asks there by up to some 2 % (the walk's drop is
  // steep at the edge).
  const auto sample_towards_edge = [&](double inside, double outside) {
    for (int halving = 0; halving < kRowEdgeHalvings && std::fabs(outside - inside) > kRowEdgeWidth * std::fabs(outside);
         ++halving) {
      const double mid = 0.5 * (inside + outside);
      (std::isnan(asked(mid)) ? outside : inside) = mid;
    }
    sample(inside);
  };
  // The coarse samples are some of the full ones: where they leave the row
  // the full ones would too, and where they do not, the full ones' least
  // and most (what a refusal names) are those they alone give, and the
  // edges' (sample_towards_edge).
  const std::vector<double>& magnitudes = row_magnitudes();
  const std::vector<double> rests = row_rests(row);
  bool judged = false;
  for (const std::size_t every : {kCoarseSamples, std::size_t{1}}) {
    for (std::size_t r = 0; r < rests.size() && !judged; ++r) {
      const double rest = rests[r], at_rest = sample(rest);
      judged = samples.leaves();
      // Each side's last flow and its drop.
      double last[2] = {rest, rest}, last_drop[2] = {at_rest, at_rest};
      for (std::size_t i = 0; i < magnitudes.size() && !judged; i += every) {
        for (const int side : {0, 1}) {
          const double m = side == 0 ? rest + magnitudes[i] : rest - magnitudes[i], d = sample(m);
          if (every == 1 && std::isnan(d) && !std::isnan(last_drop[side])) sample_towards_edge(last[side], m);
          last[side] = m;
          last_drop[side] = d;
          judged = samples.leaves();
          if (judged) break;
        }
      }
    }
    if (judged) break;
  }
  return judged;
}

// The neighbours in flow among `taken` (flows with the drops their walks
// ask) whose drops lie either side of `held`.
std::vector<std::pair<double, double>> HydraulicStructure::brackets(std::vector<std::pair<double, double>>& taken,
                                                                    double held) {
  std::sort(taken.begin(), taken.end());
  std::vector<std::pair<double, double>> found;
  for (std::size_t i = 1; i < taken.size(); ++i) {
    const double a = taken[i - 1].second - held, b = taken[i].second - held;
    if ((a <= 0.0) != (b <= 0.0) || a == 0.0) found.emplace_back(taken[i - 1].first, taken[i].first);
  }
  return found;
}

// Of a row's brackets (judge_row), the one nearest `present`; the flow in
// it at which the row's walk from fixed node `start` asks `held`, by halves
// to the double's resolution (where a law jumps across it, the jump's). NaN
// where there is none.
double HydraulicStructure::walked_crossing(const std::vector<std::pair<double, double>>& found,
                                           const std::vector<RowLink>& row, std::int32_t start, double held,
                                           double present, const LinkDrops& law) {
  double lo = 0.0, hi = 0.0, apart = std::numeric_limits<double>::infinity();
  for (const auto& [a, b] : found) {
    const double from = std::fmax(std::fabs(a - present), std::fabs(b - present));
    if (!(from < apart)) continue;
    apart = from;
    lo = a;
    hi = b;
  }
  if (!(apart < std::numeric_limits<double>::infinity())) return std::numeric_limits<double>::quiet_NaN();
  double lo_miss = row_walk(row, start, lo, law) - held;
  for (int halving = 0; halving < kRowRootHalvings; ++halving) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    const double mid_miss = row_walk(row, start, mid, law) - held;
    if (std::isnan(mid_miss)) break;
    if ((mid_miss <= 0.0) == (lo_miss <= 0.0)) {
      lo = mid;
      lo_miss = mid_miss;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Every row of links between two fixed pressures takes the flow along it
// at which its laws ask the difference its ends hold (row_flow_on_its_law),
// its links that flow and what the row's nodes before each bring in, and
// the dead-end branches off its nodes what their sources set
// (start_branch_on_its_sources).
void HydraulicStructure::start_on_rows_and_dead_ends(const LinkDrops& law, Vec<double> pressures) {
  judge_rows_of_links(law);
  std::size_t index = 0;
  for_each_row([&](std::int32_t start, std::int32_t, std::int32_t end, const std::vector<RowLink>& row) {
    const double held = gar_fluidnodepressures(start) - gar_fluidnodepressures(end);
    // The crossing of the row's walk nearest its present flow, its nodes'
    // pressures those the walk gives them there; where the walk's samples
    // found none (the difference lies within their margin of the most or
    // least they ask), the flow at which the row's laws at the pass's
    // properties ask it.
    double taken = walked_crossing(row_brackets_[index++], row, start, held,
                                   row.front().along * gar_massflowlinkflowrates(row.front().link), law);
    if (!std::isnan(taken))
      row_walk(row, start, taken, law, pressures);
    else
      taken = row_flow_on_its_law(row, held, law);
    if (std::isnan(taken)) return;
    for (const RowLink& r : row) gar_massflowlinkflowrates(r.link) = r.along * (taken + r.brought);
    // Every other link of a row node that carries a flow leads into a
    // dead-end branch (passed_on).
    const FluidStoreView store;
    std::int32_t at = start;
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      at = first_of(row[i].link) == at ? second_of(row[i].link) : first_of(row[i].link);
      for (const PcsEntry e : store.links(at))
        if (e.conductor != row[i].link && e.conductor != row[i + 1].link && carries(e.conductor))
          start_branch_on_its_sources(at, e.conductor, e.neighbour);
    }
  });
}

// The flow along a row, nearest the one its first link carries now, at
// which its laws ask `held`: found between two neighbours of the flows
// judge_row samples whose drops lie either side of it, by halves down to
// the double's resolution (where a law jumps across it, the jump's flow:
// the passes hold a link there as at a root). NaN where there is none.
double HydraulicStructure::row_flow_on_its_law(const std::vector<RowLink>& row, double held,
                                               const LinkDrops& law) {
  const auto miss = [&](double m) { return row_drop(row, m, law) - held; };
  const double present = row.front().along * gar_massflowlinkflowrates(row.front().link);
  std::vector<double> flows;
  for (const double rest : row_rests(row)) {
    flows.push_back(rest);
    for (const double q : row_magnitudes()) {
      flows.push_back(rest + q);
      flows.push_back(rest - q);
    }
  }
  std::sort(flows.begin(), flows.end());
  flows.erase(std::unique(flows.begin(), flows.end()), flows.end());
  double taken = std::numeric_limits<double>::quiet_NaN();
  double below = flows.front(), below_miss = miss(below);
  for (std::size_t i = 1; i < flows.size(); ++i) {
    double lo = below, lo_miss = below_miss, hi = flows[i], hi_miss = miss(hi);
    below = hi;
    below_miss = hi_miss;
    if ((lo_miss <= 0.0) == (hi_miss <= 0.0) && lo_miss != 0.0) continue;
    for (int halving = 0; halving < kRowRootHalvings; ++halving) {
      const double mid = 0.5 * (lo + hi);
      if (mid == lo || mid == hi) break;
      const double mid_miss = miss(mid);
      if ((mid_miss <= 0.0) == (lo_miss <= 0.0)) {
        lo = mid;
        lo_miss = mid_miss;
      } else {
        hi = mid;
        hi_miss = mid_miss;
      }
    }
    const double root = std::fabs(lo_miss) <= std::fabs(hi_miss) ? lo : hi;
    if (!(std::fabs(root - present) >= std::fabs(taken - present))) taken = root;
  }
  return taken;
}

// The dead-end branch that link `link` of node `node` leads into (far node
// `far`; dead_end_branch holds for it): each link of a tree of the branch
// (the first by which a search from `far` reaches each node) carries what
// the sources beyond it sum to, every other link of the branch (one that
// closes a loop) none.
void HydraulicStructure::start_branch_on_its_sources(std::int32_t node, std::int32_t link, std::int32_t far) {
  const FluidStoreView store;
  const std::int32_t number = new_search();
  // The branch's nodes in the order the search meets them, each with the
  // link it was met by and the place of the node it was met from.
  struct Met {
    std::int32_t node, by;
    std::size_t from;
    double beyond;
  };
  std::vector<Met> met{{far, link, 0, 0.0}};
  marks_(far) = number;
  marks_(node) = number;
  for (std::size_t at = 0; at < met.size(); ++at) {
    for (const PcsEntry e : store.links(met[at].node)) {
      if (!carries(e.conductor) || e.conductor == met[at].by) continue;
      if (marks_(e.neighbour) == number) {
        gar_massflowlinkflowrates(e.conductor) = 0.0;  // it closes a loop
        continue;
      }
      marks_(e.neighbour) = number;
      met.push_back({e.neighbour, e.conductor, at, 0.0});
    }
  }
  for (std::size_t i = met.size(); i-- > 0;) {
    Met& k = met[i];
    k.beyond += gar_fluidnodemassflowsources(k.node);
    gar_massflowlinkflowrates(k.by) = first_of(k.by) == k.node ? k.beyond : -k.beyond;
    if (i != 0) met[k.from].beyond += k.beyond;
  }
}

void HydraulicStructure::refuse_row_without_state(std::int32_t start, std::int32_t end, std::int32_t node,
                                                  std::string_view bound, double asked, double held,
                                                  bool in_range) {
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Hydraulic network has no physical state@The links from node " + std::to_string(gar_fluidnodenums(start)) +
          " to node " + std::to_string(gar_fluidnodenums(end)) + " ask ";
  // (No bound: every flow takes a node's pressure out of the range.)
  if (bound.empty())
    text += "pressures no fluid can have at any flow";
  else
    text += std::string(bound) + scientific(asked) + " Pa across them at any flow" +
            (in_range ? " that keeps their pressures in range" : "");
  text += ", where their ends hold " + scientific(held) + " Pa";
  const std::size_t length = text.size() + kLocationRoom;
  fluid_step_fatal(std::move(text), node, 2, "FLHYAS", length);
}

}  // namespace tna
