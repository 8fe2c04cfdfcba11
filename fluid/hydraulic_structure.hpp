// What the statuses of a fluid network alone fix, whatever its links' laws,
// and the verdicts of the hydraulic passes (fluid/hydraulics.hpp) that rest
// on it:
// - a dead-end branch: nodes beyond one link of a node that hold no fixed
//   pressure, store no mass and have no other way out. Every steady state
//   balances each of them, so the link carries exactly what their sources
//   sum to (dead_end_branch);
// - a node's forced pressure: a path of such links from a free node to a
//   fixed pressure, each carrying what the balances set, so that the laws
//   at those flows give the node's pressure whatever the rest of the network
//   does (forced_pressure, refuse_forced_pressure);
// - a row of links between two fixed pressures through free nodes that pass
//   its flow on: one flow m along the row (plus what the row's nodes bring
//   in) whose laws must ask the difference the fixed pressures hold
//   (judge_rows_of_links);
// - so the flows of a row and of the dead-end branches off its nodes at
//   every state of the network: a start for passes that stall elsewhere
//   (start_on_rows_and_dead_ends);
//
//   HydraulicStructure structure(couple, w.volume_rates, w.branch_marks, w.branch_queue);
//   structure.judge_rows_of_links(law);  // ends the run where a row proves it
//
// Each of these verdicts that ends a run saying that the network has no
// physical state is a proof from the network's structure and its laws,
// never from where the passes happen to stand. (The passes' one other such
// verdict judges the state a call ends on, a link at its fluid's speed of
// sound: fluid/hydraulics.hpp.)
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/array.hpp"

namespace tna {

// The law of a link as the structure asks it: the drop D(m) that link l
// asks at flow m (m R(m) - h), at the pass's properties (drop), or with its
// ends' fluid at the pressures given (drop_at).
class LinkDrops {
 public:
  virtual double drop(std::int32_t l, double m) const = 0;
  virtual double drop_at(std::int32_t l, double m, double p_first, double p_second) const = 0;

 protected:
  ~LinkDrops() = default;
};

// A free node's pressure as a path of dead-end links fixes it.
struct ForcedPressure {
  enum class Kind { none, absolute, above_root };
  Kind kind = Kind::none;
  std::int32_t root = 0;  // the fixed node, or the branch's root
  double pressure = 0.0;  // absolute, or the node's less the root's
};

class HydraulicStructure {
 public:
  // couple: whether the step couples the volumes (a free node with a volume
  // rate or a compliance then stores mass); volume_rates: the step's imposed
  // rates (nf). marks and queue: nf each, the branch searches' work space
  // (the marks are cleared here).
  HydraulicStructure(std::int32_t couple, Vec<double> volume_rates, Vec<std::int32_t> marks, Vec<std::int32_t> queue);

  // Whether link l carries a flow in the passes: active, with a fitting
  // loss (a GP of 0 closes it: the passes give it none).
  static bool carries(std::int32_t l);
  // Whether free node k's balance takes up mass besides its links and its
  // source: a volume that changes in the step (its rate, or a compliance,
  // whose change follows the passes' pressures), with the volume coupling
  // on.
  bool stores_mass(std::int32_t k) const;

  // Whether link `link` of node `node` leads into a dead-end branch: the
  // nodes its far node `far` reaches without it hold no fixed pressure,
  // store no mass and do not reach `node` again (the link is their only way
  // out, whether they form a tree or loops). `inflow`: what the link then
  // carries into `node`, their sources' sum (none where they have none).
  bool dead_end_branch(std::int32_t node, std::int32_t link, std::int32_t far, double& inflow);

  // The pressure free node `node` must have where a path of links joins it
  // to a fixed pressure, or to the root of the dead-end branches it lies
  // in, and each link of the path carries a flow the balances alone set
  // (its side of each link a dead-end branch): the drops the path's laws
  // ask at those flows, added to the fixed pressure (absolute) or to be
  // added to the root's (above_root). None where the node has no such path
  // (it lies in a loop, or between fixed pressures, or stores mass).
  // The path is walked from the root's pressure, each end's fluid at the
  // pressure the walk gives it (as a row's walk).
  ForcedPressure forced_pressure(std::int32_t node, const LinkDrops& law);
  // Where free node `node` has a forced pressure that no fluid can have
  // (absolute: outside the range; above a root: apart from the root's by
  // the range's width or more, whatever the root's), the run ends saying
  // that the network has no physical state, naming the node and that
  // pressure (message 2 of "FLHYAS"); elsewhere nothing.
  void refuse_forced_pressure(std::int32_t node, const LinkDrops& law);

  // Every row of links between two fixed pressures whose laws ask, at no
  // flow of either sign that keeps its nodes' pressures in the range a
  // fluid can have, the difference the fixed pressures hold: the run ends
  // saying that the network has no physical state, naming the row and the
  // drops (message 2 of "FLHYAS"). Elsewhere nothing. The row is judged on
  // its laws alone (row_walk), whatever state the passes stand at.
  void judge_rows_of_links(const LinkDrops& law);

  // A start for the passes: every such row's links take the flow nearest
  // the present one at which the row's laws ask the difference its fixed
  // pressures hold (a row's flow is that at every state of the network,
  // whatever the rest of it does), walked from its first fixed pressure as
  // judge_rows_of_links walks it (its free nodes' pressures, those the walk
  // gives them, into `pressures`, nf, which holds the present ones), and the
  // dead-end branches off its nodes the flows their sources set, none round
  // a loop. The rows are judged first (judge_rows_of_links).
  void start_on_rows_and_dead_ends(const LinkDrops& law, Vec<double> pressures);
  // Whether a row's walk crosses the difference its ends hold (the rows
  // judged first: judge_rows_of_links).
  bool a_row_walks_to_its_ends(const LinkDrops& law) {
    judge_rows_of_links(law);
    for (const auto& found : row_brackets_)
      if (!found.empty()) return true;
    return false;
  }

 private:
  // A link of a row: its sense along the row (1 where the row runs from the
  // link's first node) and what the row's nodes before it bring in.
  struct RowLink {
    std::int32_t link;
    double along, brought;
  };
  // A link of the path from a free node to its root (forced_pressure):
  // whether the path leaves it by its second node (from its first), and the
  // flow the balances set in it, from its first node to its second.
  struct ForcedStep {
    std::int32_t link;
    bool from_first;
    double m;
  };
  ForcedPressure path_to_root(std::int32_t node, std::vector<ForcedStep>& path);
  static double walk_back(const std::vector<ForcedStep>& path, double start, const LinkDrops& law);
  bool row_from(std::int32_t start, std::int32_t first, std::vector<RowLink>& row, std::int32_t& end);
  template <class F>
  void for_each_row(F&& f);
  static double row_drop(const std::vector<RowLink>& row, double m, const LinkDrops& law);
  double row_walk(const std::vector<RowLink>& row, std::int32_t start, double m, const LinkDrops& law,
                  Vec<double> pressures = {});
  static double walk_across(std::int32_t l, double m, bool from_first, double near, const LinkDrops& law);
  void add_branch_steps(std::size_t row_index, std::int32_t node, std::int32_t link, std::int32_t far);
  static std::vector<double> row_rests(const std::vector<RowLink>& row);
  static double row_flow_on_its_law(const std::vector<RowLink>& row, double held, const LinkDrops& law);
  void start_branch_on_its_sources(std::int32_t node, std::int32_t link, std::int32_t far);
  // A new search: its number marks the nodes it meets.
  std::int32_t new_search();
  std::int32_t passed_on(std::int32_t node, std::int32_t from, double& inflow, std::size_t row_index);
  std::vector<std::pair<double, double>> judge_row(std::int32_t start, std::int32_t first, std::int32_t end,
                                                   const std::vector<RowLink>& row, const LinkDrops& law);
  struct RowSamples;
  bool sample_row(const std::vector<RowLink>& row, std::int32_t start, const LinkDrops& law, RowSamples& samples);
  static std::vector<std::pair<double, double>> brackets(std::vector<std::pair<double, double>>& taken, double held);
  double walked_crossing(const std::vector<std::pair<double, double>>& found, const std::vector<RowLink>& row,
                         std::int32_t start, double held, double present, const LinkDrops& law);
  [[noreturn]] static void refuse_row_without_state(std::int32_t start, std::int32_t end, std::int32_t node,
                                                    std::string_view bound, double asked, double held,
                                                    bool in_range);

  std::int32_t couple_;
  Vec<double> volume_rates_;
  Vec<std::int32_t> marks_, queue_;
  std::int32_t number_ = 0;
  // Whether the rows have been judged in this call (judge_rows_of_links
  // judges them once: their walks start from the fixed pressures, not from
  // the passes' state), and for each row in turn the pairs of flows its
  // samples found either side of the difference its ends hold.
  // The links of the dead-end branches off the row row_from built last, in
  // the order its walk takes them (add_branch_steps), and their far ends'
  // pressures in a walk.
  struct BranchStep {
    std::size_t row_index;  // the row link after which its branch's row node comes
    std::int32_t parent;    // the step whose far node it leaves (-1: the row node)
    std::int32_t link, node;  // the link and its far node
    bool enters_first;        // whether the walk enters the link at its first node
    double m;                 // its flow (first to second), as the sources set it
  };
  std::vector<BranchStep> branch_steps_;
  std::vector<double> branch_pressures_;
  bool rows_judged_ = false;
  std::vector<std::vector<std::pair<double, double>>> row_brackets_;
};

}  // namespace tna
