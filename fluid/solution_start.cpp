/*
 * Prepares and vets a fluid solution before it starts. fluid_solution_shape reads the counts and
 * the humid-air and time-lag choices, and start_fluid_counters resets the pass counters and fills
 * in the pass limits. The refuse_* routines walk the model's nodes and links and send a fatal
 * message for each value, geometry, group, volume or source that breaks its rule. The node reals
 * they judge are tied at compile time to the model data's keyword list. The group test is a
 * union-find over the links that carry flow.
 */
#include "fluid/solution_start.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/mass_check.hpp"
#include "frame/array_utils.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "store/fluid_value_rules.hpp"
#include "store/pcs_fluid_view.hpp"

namespace tna {

namespace {

constexpr std::size_t kRefusalLength = 255;
// History length with TIMELA set to YES; without it, 1.
constexpr std::int32_t kHistoryWithLag = 100;

// A link that enters the pressure matrix with a conductance.
bool carries_flow(std::int32_t l) {
  // A link counts only with status A and a fitting loss for which SMINDL does not hold.
  return gar_massflowlinkstatuses(l)[0] == 'A' && !SMINDL(gar_massflowlinkfittinglosses(l));
}

// The root of k's group, halving the paths on the way.
std::int32_t root_of(std::vector<std::int32_t>& parent, std::int32_t k) {
  // Path halving points each node on the way at its grandparent: with 3 -> 2 -> 1 -> 1, the call
  // from 3 sets parent[3] = 1 and returns 1.
  LoopGuard guard("FLTGRP");
  while (parent[static_cast<std::size_t>(k)] != k) {
    guard.tick();
    auto& p = parent[static_cast<std::size_t>(k)];
    p = parent[static_cast<std::size_t>(p)];
    k = p;
  }
  return k;
}

// A value as the value refusals show it: "undefined" for the undefined
// value, otherwise the shortest text that reads back as the value ("inf",
// "nan", "-1", "1e+308").
std::string value_shown(double v) { return SDUNDF(v) ? std::string("undefined") : shown_value(v); }

// "<KEY> = <value> <what is wrong>" of a value refusal.
std::string value_fault_words(std::string_view keyword, double v, ValueFault fault, ValueRule rule) {
  // A value that is not finite gets only that reason, without its rule's words.
  std::string words = std::string(keyword) + " = " + value_shown(v) + " ";
  if (fault == ValueFault::NotFinite) return words + "is not a finite number";
  words += value_rule_words(rule);
  // The absolute-zero rule also shows its bound, -TABS; with TABS = 273.15 the text ends " =
  // -273.15".
  if (rule == ValueRule::AboveAbsoluteZero) words += " = " + shown_value(-GLOR.TABS);
  return words;
}

// The reals of a fluid node in the order of kFluidNodeReals.
struct FluidNodeReal {
  std::string_view keyword;
  GarReal* values;
};
// This table's order must match kFluidNodeReals keyword for keyword; the static_assert below stops
// the build otherwise.
constexpr FluidNodeReal kNodeReals[] = {{"T", &gar_fluidnodetemps},
                                        {"P", &gar_fluidnodepressures},
                                        {"FE", &gar_fluidnodespecenthalpies},
                                        {"VQ", &gar_fluidnodevapourqualities},
                                        {"A", &gar_fluidnodeheattransferareas},
                                        {"FD", &gar_fluidnodehydraulicdiameters},
                                        {"FL", &gar_fluidnodelengths},
                                        {"FLA", &gar_fluidnodeflowareas},
                                        {"VOL", &gar_fluidnodevolumes},
                                        {"FF", &gar_fluidnodewallroughnesses},
                                        {"FQ", &gar_fluidnodeheatsources},
                                        {"FM", &gar_fluidnodemassflowsources},
                                        {"FH", &gar_fluidnodemasssourcespecenthalpies},
                                        {"FR", &gar_fluidnodemasssourcetemps},
                                        {"FW", &gar_fluidnodemasssourcespechumidities},
                                        {"PHI", &gar_fluidnoderelhumidities},
                                        {"CMP", &gar_fluidnodecompliances},
                                        {"VDT", &gar_fluidnodevolumechangerates},
                                        {"FX", &gar_fluidnodecoordsx},
                                        {"FY", &gar_fluidnodecoordsy},
                                        {"FZ", &gar_fluidnodecoordsz}};

constexpr bool node_reals_in_order() {
  if (std::size(kNodeReals) != std::size(kFluidNodeReals)) return false;
  for (std::size_t k = 0; k < std::size(kNodeReals); ++k)
    if (kNodeReals[k].keyword != kFluidNodeReals[k]) return false;
  return true;
}
static_assert(node_reals_in_order(), "the solutions judge the reals the model data's rules name");

}  // namespace

bool FTAIRW(TextVec fluid_types, std::int32_t count) {
  LoopGuard guard("FTAIRW");
  // Only the first count types are read, and never past the list's end; a count of 0 or less gives
  // false.
  for (std::int32_t k = 1; k <= count && k <= fluid_types.size(); ++k) {
    guard.tick();
    if (text_equal(fluid_types(k).view(), "AIRW")) return true;
  }
  return false;
}

FluidSolutionShape fluid_solution_shape() {
  FluidSolutionShape s;
  s.nt = FLAGS.NumThermalNodes;
  s.nf = FLAGS.NumFluidNodes;
  s.nl = FLAGS.NumMassFlowLinks;
  s.thermal_nodes = s.nt >= 1;
  s.fluid_nodes = s.nf >= 1;
  // Humid air needs fluid nodes, so with NF = 0 the types are not read.
  s.humid = s.fluid_nodes && FTAIRW(gar_fluidnodefluidtypes.vec(), s.nf);
  s.history = cc_text(GLOC.TIMELA) == std::string_view("YES") ? kHistoryWithLag : 1;
  // The *1 counts are at least 1, so lists sized by them are never empty: NF = 0 gives NF1 = 1.
  s.nt1 = s.nt > 1 ? s.nt : 1;
  s.nf1 = s.nf > 1 ? s.nf : 1;
  s.nl1 = s.nl > 1 ? s.nl : 1;
  keep_fluid_nodes(s.nf);
  return s;
}

void start_fluid_counters() {
  GLOI.SUMFLL = 0;
  GLOI.SUMTHL = 0;
  // An undefined limit takes NLOOP as 0 does: undefined, it would bound the
  // passes by nothing but the loop guard.
  if (GLOI.NLOOPH == 0 || SDUNDF(GLOI.NLOOPH)) GLOI.NLOOPH = GLOI.NLOOP;
  if (GLOI.NLOOPT == 0 || SDUNDF(GLOI.NLOOPT)) GLOI.NLOOPT = GLOI.NLOOP;
}

void refuse_fluid_values_breaking_rules(std::string_view routine, std::int32_t number) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const double tabs = GLOR.TABS;
  const std::string head(routine);
  const std::string_view either = "; a model description may not give it either";
  LoopGuard guard("FLTVAL");
  // Each node's reals are judged in kNodeReals order, and each value ticks the loop guard once.
  for (std::int32_t k = 1; k <= nf; ++k) {
    for (const FluidNodeReal& r : kNodeReals) {
      guard.tick();
      const double v = (*r.values)(k);
      const ValueFault fault = fluid_node_value_fault(r.keyword, v, SDUNDF(v), tabs);
      if (fault == ValueFault::None) continue;
      node_fatal_message(head + ": Fluid node value refused@" +
                             value_fault_words(r.keyword, v, fault, node_value_rule(r.keyword, true)) +
                             std::string(either) + ":",
                         fluid_node_index(k), number, routine, kRefusalLength);
    }
  }
  for (std::int32_t l = 1; l <= nl; ++l) {
    // The values must follow kMassFlowLinkReals' order keyword for keyword; the static_assert
    // checks only their count.
    const double values[] = {gar_massflowlinkflowrates(l), gar_massflowlinkfittinglosses(l)};
    static_assert(std::size(values) == std::size(kMassFlowLinkReals));
    for (std::size_t i = 0; i < std::size(values); ++i) {
      guard.tick();
      const std::string_view keyword = kMassFlowLinkReals[i];
      const ValueFault fault = mass_flow_link_value_fault(keyword, values[i]);
      if (fault == ValueFault::None) continue;
      // A link's two nodes sit at entries 2l - 1 (from) and 2l (to): link 3 reads entries 5 and 6.
      const std::int64_t w = 2 * static_cast<std::int64_t>(l);
      // The node numbers in the text are translated through gar_fluidnodenums.
      std::string text = head + ": Mass-flow link value refused@Link " + std::to_string(l) + ", from node " +
                         std::to_string(gar_fluidnodenums(gar_massflowlinkcondnodepairs(w - 1))) + " to node " +
                         std::to_string(gar_fluidnodenums(gar_massflowlinkcondnodepairs(w))) + ": " +
                         value_fault_words(keyword, values[i], fault, conductor_value_rule(keyword));
      if (fault == ValueFault::BreaksRule && keyword == "GP") text += " (0 closes the link)";
      text += either;
      // Padded to kRefusalLength; a longer text is kept whole.
      fatal_message(text_padded(text, std::max(kRefusalLength, text.size())), number, routine);
    }
  }
}

void refuse_fluid_node_geometry(std::string_view routine, std::int32_t number, ZeroLengthLinks links) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks, nt = FLAGS.NumThermalNodes;
  // Without fluid nodes or without links there is nothing to test.
  if (nf < 1 || nl < 1) return;
  const std::string head(routine);
  const FluidStoreView store;
  LoopGuard guard("FLTGEO");
  for (std::int32_t k = 1; k <= nf; ++k) {
    guard.tick();
    if (store.links(k).size() == 0) continue;
    // Nodes without links are not judged. FD and FLA must both be above zero, and a NaN fails the
    // comparison, so it is refused too.
    if (gar_fluidnodehydraulicdiameters(k) > 0.0 && gar_fluidnodeflowareas(k) > 0.0) continue;
    // The node is named as nt + k, numbered after the thermal nodes.
    node_fatal_message(head +
                           ": Fluid node geometry not valid@FD and FLA must be greater than zero at a node with "
                           "mass-flow links (FD = " +
                           value_shown(gar_fluidnodehydraulicdiameters(k)) +
                           ", FLA = " + value_shown(gar_fluidnodeflowareas(k)) + "):",
                       nt + k, number, routine, kRefusalLength);
  }
  // Zero-length links are judged only when the caller refuses them. A link is refused when FL is
  // exactly 0 at both ends, and the message names its from node.
  for (std::int32_t l = 1; links == ZeroLengthLinks::kRefused && l <= nl; ++l) {
    guard.tick();
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    const std::int32_t a = gar_massflowlinkcondnodepairs(w - 1), b = gar_massflowlinkcondnodepairs(w);
    if (!(gar_fluidnodelengths(a) == 0.0 && gar_fluidnodelengths(b) == 0.0)) continue;
    node_fatal_message(head + ": Fluid node geometry not valid@FL is zero at both nodes of a mass-flow link from:",
                       nt + a, number, routine, kRefusalLength);
  }
}

void refuse_groups_without_fixed_pressure(std::string_view routine, std::int32_t number) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  if (nf < 1 || nl < 1) return;
  // Index 0 is unused so that node numbers index the lists directly; each node starts as its own
  // root.
  std::vector<std::int32_t> parent(static_cast<std::size_t>(nf) + 1);
  for (std::int32_t k = 0; k <= nf; ++k) parent[static_cast<std::size_t>(k)] = k;
  std::vector<unsigned char> linked(static_cast<std::size_t>(nf) + 1, 0), anchored(static_cast<std::size_t>(nf) + 1, 0);
  LoopGuard guard("FLTGRP");
  for (std::int32_t l = 1; l <= nl; ++l) {
    guard.tick();
    // Links that do not carry flow join nothing.
    if (!carries_flow(l)) continue;
    const std::int64_t w = 2 * static_cast<std::int64_t>(l);
    const std::int32_t a = root_of(parent, gar_massflowlinkcondnodepairs(w - 1));
    const std::int32_t b = root_of(parent, gar_massflowlinkcondnodepairs(w));
    // The lower node stays the root: the group's root is its lowest node.
    if (a < b) parent[static_cast<std::size_t>(b)] = a;
    if (b < a) parent[static_cast<std::size_t>(a)] = b;
    // a and b were roots, so the lower of them is the merged group's root. The mark stays on the
    // final root, because any later merge marks the new lower root as well.
    linked[static_cast<std::size_t>(a < b ? a : b)] = 1;
  }
  for (std::int32_t k = 1; k <= nf; ++k) {
    guard.tick();
    // Run after all the unions, so each fixed-pressure node marks its group's final root.
    if (fixed_pressure(k)) anchored[static_cast<std::size_t>(root_of(parent, k))] = 1;
  }
  for (std::int32_t k = 1; k <= nf; ++k) {
    guard.tick();
    // Only the roots of groups joined by a flow-carrying link and holding no fixed-pressure node
    // are reported, once per group. Example: links 2-3 and 3-4 with node 4 fixed make 2 the root,
    // anchored through 4; an unlinked node 1 is skipped.
    if (parent[static_cast<std::size_t>(k)] != k || linked[static_cast<std::size_t>(k)] == 0 ||
        anchored[static_cast<std::size_t>(k)] != 0)
      continue;
    // The node named is the root, the group's lowest node, numbered after the thermal nodes.
    node_fatal_message(std::string(routine) +
                           ": No node of fixed pressure in a group of linked fluid nodes@Give one node of the group "
                           "status J or R; the group's lowest node:",
                       FLAGS.NumThermalNodes + k, number, routine, kRefusalLength);
  }
}

void refuse_massless_nodes(std::string_view routine, std::int32_t number) {
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    // Only nodes whose status stepped_fluid_status accepts are judged, and their FLA x FL must not
    // be exactly zero.
    if (!stepped_fluid_status(gar_fluidnodestatuses(k)[0])) continue;
    if (gar_fluidnodeflowareas(k) * gar_fluidnodelengths(k) != 0.0) continue;
    node_fatal_message(std::string(routine) +
                           ": Fluid node volume is zero@FLA x FL must not be zero at a node of status F, J, Q or S:",
                       fluid_node_index(k), number, routine, 255);
  }
}

void refuse_stranded_mass_sources(std::string_view routine, std::int32_t number) {
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    // Each node that stranded_mass_source picks gets its own message.
    if (!stranded_mass_source(k)) continue;
    node_fatal_message(std::string(routine) +
                           ": Mass source at a fluid node that no active link joins@The node keeps its pressure "
                           "and state, and its source FM would vanish; give it an active mass-flow link or FM 0:",
                       fluid_node_index(k), number, routine, kRefusalLength);
  }
}

}  // namespace tna
