// Humid air in the single-phase fluid solutions: fluid nodes of type "AIRW"
// carry water vapour along the mass-flow links, and vapour condenses on the
// walls (thermal nodes joined by linear conductors) that are colder than its
// dew point.
//
//   x    humidity ratio, kg vapour per kg dry air (gar_fluidnodespechumidities)
//   w    vapour mass fraction x / (1 + x), the quantity the balance transports
//   phi  relative humidity (gar_fluidnoderelhumidities)
//
// x and phi meet through the vapour partial pressure pv: x = 0.6221 pv /
// (P' - pv), pv = phi ps(T)', with P' and ps' absolute pressures. An "AIRW"
// node's vapour quality carries x so that the property routines receive it.
//
// The condensation rate of a fluid node (kg/s) and the condensation heat of a
// thermal node (W) live in the solution's lists (HumidTerms). The heat is a
// term of its own in the thermal nodes' balances: the kernels add it to the
// heat sources they sum, never to the model's heat-source arrays (the model's
// variables block rewrites those). Before the hydraulic solution of a step the
// mass sources lose the condensed and sunk vapour (SFMCON 2) and get it back
// after it (SFMCON 3).
#pragma once

#include <cstdint>
#include <string_view>

#include "fluid/fluid_step_frame.hpp"
#include "runtime/array.hpp"

namespace tna {

// The ratio of the molar masses of water and air.
inline constexpr double kVapourRatio = 0.6221;
// The humidity ratio that stands for "all vapour".
inline constexpr double kAllVapour = 1.0e15;

// The solution's lists of the humid-air routines.
struct HumidTerms {
  Vec<double> rate;  // condensation rate per fluid node (kg/s)
  Vec<double> heat;  // condensation heat per thermal node (W); empty without thermal nodes
};

// What the vapour balance reads of the step besides the model's arrays.
struct VapourStep {
  Vec<double> w0;   // vapour mass fractions at the step start
  Vec<double> w;    // the balance's iterate (in), the new fractions (out)
  Vec<double> rho;  // densities of the fluid nodes
  Vec<double> vdt;  // volume change rates of the step (m3/s)
  double dt = 0.0;
  // The order in which the implicit balance visits the fluid nodes and room
  // for the count it is found with (vapour_visiting_order), each one entry
  // per fluid node; without them the nodes are visited in index order.
  Vec<std::int32_t> order;
  Vec<std::int32_t> pending;
};

// Mode 0: w := x / (x + 1) for every fluid node. Other modes: x := w / (1 - w);
// 0 for w <= 0, 1.0E15 for w > 1 or |1 - w| < 1.0E-37.
void HUMFSP(std::int32_t mode, Vec<double> w);

// For every "AIRW" node, with ps the saturation pressure of water at its
// temperature: mode 0 phi from x, other modes x from phi. Where the vapour
// pressure reaches the total pressure (no finite x), x := 1.0E15 with a
// warning naming the node (number 1).
void HUMRSP(std::int32_t mode);

// For every "AIRW" node: 1 quality := x; 2 quality := x and the mass source
// loses the condensation and vapour-sink rates; 3 the mass source gets them
// back.
void SFMCON(std::int32_t mode, const HumidTerms& terms);

// The largest change of a vapour mass fraction in one pass of the balance
// and its fluid node (0 when nothing changed); a change that is not a number
// is the largest.
struct VapourChange {
  double change = 0.0;
  std::int32_t node = 0;
};

// The vapour mass balance of every fluid node over the step (implicit: half
// old, half new; explicit: old values), with the links of activity "A", the
// mass source, the condensation and the vapour sink; new fractions into
// step.w, and how far they moved from the iterate step.w held. A node without
// mass (and, implicit, without throughput) keeps its fraction where its
// balance has no finite value. The implicit balance takes a neighbour's
// fraction as the pass has left it so far, visiting the nodes in step.order
// where it is given (index order otherwise).
VapourChange WVMCON(bool implicit, const VapourStep& step, const HumidTerms& terms);

// The fluid nodes in an order in which every node comes after the nodes that
// the step's flows through its active links bring air from, into `order`
// (`pending`, as long, is the count's scratch): a pass of the implicit
// balance in that order takes each inflow at the fraction its upstream node
// has in the same pass, the fraction that node's own balance sends out, so
// that the vapour one node gives is what the next takes whenever the pass
// stops. Nodes nothing feeds come first, in index order, then those they
// feed as their feeding nodes are placed; where the flows close a loop, the
// loop is entered at its lowest node not yet placed (one link of it is then
// visited against its flow, and there the balance is as settled as the
// iteration). A link of flow 0 feeds nothing.
void vapour_visiting_order(Vec<std::int32_t> order, Vec<std::int32_t> pending);

// Condensation on the walls of every "AIRW" node: for each linear conductor
// GL of the node's store that the sensible sums count (activity letter "A",
// wall of status "D" or "B", as the letters are when it runs) to a wall below
// the dew point (the air's vapour pressure pv
// above the wall's saturation pressure ps, over ice for a wall below the
// triple point), rate = GL / (P' cp) (pv - ps) and the wall's heat += (hg -
// hf) rate (plus the heat of fusion over ice). A wall above the dew point
// takes nothing and gives nothing back: walls hold no condensate, so a dry
// wall never evaporates vapour. The node's condensation rate relaxes towards
// the sum: rate := rate (1 - d^2) + sum d^2 (every fluid node; the sum is 0
// for those that are not "AIRW"); a rate of 0 whose sum is 0 stays 0,
// whatever d (d^2 may be no finite number: a DAMPM of 1E300). The heats are
// set anew. Returns the largest move of a rate.
struct CondensationMove {
  std::int32_t node = 0;  // the fluid node whose rate moved most (0: none moved)
  double before = 0.0;    // its rate before the relaxation (kg/s)
  double asked = 0.0;     // the sum its walls ask (kg/s)
  double after = 0.0;     // its rate after it; a move that is not a number is the largest
};
CondensationMove CNDNSE(double d, const HumidTerms& terms);

// How the humidity iteration ended: settled, or stopped at NLOOPT passes
// with the largest change of its last pass (the node that had not settled)
// and the largest move of a condensation rate in that pass.
struct HumidityOutcome {
  bool converged = true;
  VapourChange last;
  CondensationMove condensation;
  std::int32_t passes = 0;
};

// The humidity iteration of the implicit solutions: w0 from x, the visiting
// order of the step's flows where step.order is given, then passes of
// V10001, WVMCON (implicit), x and phi from w and, with thermal nodes,
// CNDNSE (DAMPM) until the summed fractions settle to 1.0E-5 of the pass
// before (the first pass is compared with 0, so it takes two), are 0, or a
// pass moves no fraction at all. A DAMPM that a pass's V10001 call sets
// below its bound ends the run (HMDIPT, 2: refuse_dampm_set_in_step,
// fluid/fluid_step_frame.hpp). A condensation rate that a pass leaves no
// finite number ends it too, naming the node, the time and the relaxation
// ("<MODULE>: Condensation rate not a finite number@... relaxed by DAMPM^2
// ...", CNDNSE 1): above 1, DAMPM^2 moves a rate past what its walls ask,
// from DAMPM^2 = 2 on farther each pass, until no number holds it, or
// DAMPM^2 itself is none (DAMPM above 1.34E154). At NLOOPT passes it stops unsettled and
// says so; the step it belongs to is not solved
// (shorten_unsettled_humidity_step). Solution tag "HUMID".
HumidityOutcome HMDIPT(const VapourStep& step, const HumidTerms& terms);

// The iteration above needs two passes to settle: a humid run of FLTNTS or
// FLTMTS whose NLOOPT (NLOOP where NLOOPT is 0) is below 2 could solve no
// step where anything moves, and is refused at its start: "<routine>:
// Control constant NLOOPT must be at least 2 with humid air@..." with the
// value, severity 4, message `number`.
void refuse_short_humidity_iteration(std::string_view routine, std::int32_t number);

// A step whose humidity iteration stopped unsettled is not accepted: above
// 1.0001 DTMIN it is to be repeated over half its length (not below DTMIN:
// shorten_step), as FGENFI repeats a step its iteration did not solve within
// NLOOP, counted in `repeats`, after which the steps grow back gradually
// (regrown_step); the caller puts back what the step changed. At DTMIN the
// run ends with a fatal message (HMDIPT, 1) naming the time, the node whose
// vapour fraction moved most in the last pass and by how much; where DAMPM
// is above 1 and the last pass moved the node's condensation rate past what
// its walls ask, the message names that node instead, the rate's move and
// DAMPM^2, the cause: the iteration cannot settle a rate it overshoots by
// more than its way, as DAMPM^2 of 2 and more does.
void shorten_unsettled_humidity_step(const HumidityOutcome& humidity, RepeatedSteps& repeats);

// One explicit humidity pass of the explicit solution: w0 from x, V10001,
// WVMCON (explicit), x and phi from w, CNDNSE (1) with thermal nodes.
void HMDNTF(const VapourStep& step, const HumidTerms& terms);

// Every "AIRW" node's vapour quality := its humidity ratio.
void humid_qualities_from_ratios();

// A warning (HUMRSP, number 2, naming the node) for every "AIRW" node whose
// relative humidity is above 1 by more than the humidity iteration's
// tolerance (1.0E-5), worded for what the node has (its walls as CNDNSE
// counts them): no wall ("... cooled below its dew point with no wall to
// condense on"), walls all above its dew point (cooled by something else: a
// heat sink, a fluidic conductor), or a wall below its dew point, whose
// finite transfer leaves vapour in the air as fog while it cools it.
void warn_supersaturated_air();

}  // namespace tna
