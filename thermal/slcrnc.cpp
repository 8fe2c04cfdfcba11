/*
 * Steps the thermal node temperatures by the trapezoidal rule. SLCRNC checks the control
 * constants, carves the masks and nine real blocks from the dynamic core, then builds a
 * CrankNicolsonCore and runs it. run loops over steps until TIMEO reaches TIMEND. Each step calls
 * V10001 and step_setup, which computes each node's C / sum G, decides the arithmetic nodes, sets
 * a first estimate and sweeps. Then iterate runs attempts until S9TIME accepts one, with the
 * arithmetic nodes decided again after each rejected attempt. temps_ points straight at
 * gar_thermalnodetemps, and store_powers keeps cube_ and fourth_ in step with it, since every
 * balance reads those powers instead of recomputing them.
 */
#include "thermal/slcrnc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/running_max.hpp"
#include "runtime/text.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"
#include "thermal/solution_seams.hpp"

namespace tna {

namespace {

// The fixed length that the NLOOP failure text is padded to before SETERX.
constexpr std::size_t kCoreTextLength = 255;
constexpr std::string_view kTemperatureHead = "SLCRNC: Temperature > 1.0D10 detected@";

constexpr SolutionTexts kSlcrncTexts{
    .routine = "SLCRNC",
    .solver = "TRTH",
    .timend_severity = 3,
    .outint_see = ". See",
    .work_space_needed = " words needed; increase DYSTOR on $EXECUTION line. See",
};

// A list of nodes with room for every thermal node.
struct NodeList {
  // Holds room for every thermal node; rebuild_lists puts each node in at most one of the two
  // lists, so count never passes that room.
  KeptArray<std::int32_t> room;
  std::size_t count = 0;
  void clear(std::size_t nodes) {
    room.take(nodes);
    count = 0;
  }
  void push(std::int32_t i) { room[count++] = i; }
  std::span<const std::int32_t> nodes() const { return {room.data(), count}; }
};

// The per-node arrays of the core, kept between calls.
struct CrankNicolsonArrays {
  // 1 where SLOGST2 found node status "D", else 0.
  KeptArray<std::int32_t> d_mask;
  // 1 for a node of status "D" that is swept to its balance rather than integrated in time.
  KeptArray<unsigned char> arith;
  // q is the summed heat source; cube and fourth are the powers of T + TABS, refreshed by
  // store_powers whenever a temperature moves.
  KeptArray<double> q, cube, fourth;
  // Sums G and G T at T0 and Q of the step start, for a retried attempt whose
  // arithmetic nodes change.
  KeptArray<double> g0, gt0, q0;
  NodeList integrated, arithmetic;  // nodes of status "D", not / arithmetic
};

// Owns one run of the step loop; its kept arrays and the kept store copy survive between calls,
// the work-space blocks do not.
class CrankNicolsonCore {
 public:
  CrankNicolsonCore(StepTimes& times, Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask,
                    Vec<std::int32_t> radiative_mask, Vec<std::int32_t> db_mask, Vec<double> real_blocks);
  void run();

 private:
  // ---- set-up and refreshes ----
  void rebuild_masks();  // SLOGST2, the entry copy and the node lists
  // Folds the four masks into the kept entry copy, so that inactive conductors and skipped
  // neighbours drop out of every sum.
  void refresh_entry_masks() { entries_.fold(linear_mask_, radiative_mask_, fluidic_mask_, db_mask_); }
  void rebuild_lists();
  void source_sums();      // Q for every node
  void boundary_powers();  // cubes and fourth powers of the "B" nodes

  // ---- the step ----
  void step_setup();
  void redecide_arithmetic();
  void iterate();
  void arithmetic_sweeps();
  double largest_change() const;

  // ---- per node ----
  AbsSums4 abs_sums(std::int32_t i) const {
    return entries_.abs_sums(i, temps_, fluid_temps_, stefan_, tabs_,
                             [this](std::int32_t j0) { return neighbour_fourth(j0); });
  }
  void update_node(std::int32_t i, const AbsSums4& s, double& relxcc, std::int32_t& nrlxcc, double& dtrocc,
                   std::int32_t& ndtroc, std::int32_t& flagged);
  void store_powers(std::int32_t i) {
    const Powers p = absolute_powers(temps_[i - 1] + tabs_);
    cube_[i - 1] = p.cube;
    fourth_[i - 1] = p.fourth;
  }
  // j0 is zero-based. Thermal neighbours read the kept power; a fluid node gets its power formed
  // from its fluid temperature. For example, with nt_ = 10, j0 = 12 reads fluid_temps_[2].
  double neighbour_fourth(std::int32_t j0) const {
    return j0 < nt_ ? fourth_[j0] : absolute_powers(fluid_temps_[j0 - nt_] + tabs_).fourth;
  }

  StepTimes& times_;
  std::int32_t nt_;
  double stefan_, tabs_;
  double* temps_;  // gar_thermalnodetemps
  const double* fluid_temps_;
  const double* cap_;
  // Dynamic-core work space.
  Vec<std::int32_t> fluidic_mask_, linear_mask_, radiative_mask_, db_mask_;
  Vec<double> t0_, rate0_, save1_, save2_, entry_copy_, last_corr_, tau_, sweep_save1_, sweep_save2_;
  // Private arrays, kept between calls.
  KeptLease<CrankNicolsonArrays> arrays_;
  std::int32_t* d_mask_;
  unsigned char* arith_;
  double *q_, *cube_, *fourth_, *g0_, *gt0_, *q0_;
  NodeList &integrated_, &arithmetic_;
  // The store's entries taking part, with their values (the kept copy).
  KeptLease<ThermalStoreKeep> store_;
  EntryCopy& entries_;
  // Counts the steps of this run for the limit report.
  std::int64_t steps_ = 0;
  // The per-limit counters that S9TIME raises and that report_limit_warnings prints at the end of
  // run.
  LimitRow limits_[3] = {{"RELXCA", 0, 3}, {"DTPMAX", 0, 5}, {"DTROCA", 0, 7}};
  // Set when iterate rebuilt the masks after a status change.
  bool handled_change_ = false;
};

CrankNicolsonCore::CrankNicolsonCore(StepTimes& times, Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask,
                                     Vec<std::int32_t> radiative_mask, Vec<std::int32_t> db_mask,
                                     Vec<double> real_blocks)
    : times_(times),
      nt_(FLAGS.NumThermalNodes),
      stefan_(GLOR.STEFAN),
      tabs_(GLOR.TABS),
      temps_(gar_thermalnodetemps.data()),
      fluid_temps_(gar_fluidnodetemps.data()),
      cap_(gar_thermalnodecapacitances.data()),
      fluidic_mask_(fluidic_mask),
      linear_mask_(linear_mask),
      radiative_mask_(radiative_mask),
      db_mask_(db_mask),
      arrays_(kept_for<CrankNicolsonCore, CrankNicolsonArrays>()),
      integrated_(arrays_->integrated),
      arithmetic_(arrays_->arithmetic),
      store_(kept_thermal_store()),
      entries_(store_->entries) {
  // Block k starts at one-based word k * nt_ + 1 of the real work space. For example, with nt_ =
  // 5, save1_ (k = 2) covers words 11 to 15.
  Vec<double>* blocks[9] = {&t0_,        &rate0_, &save1_,       &save2_,      &entry_copy_,
                            &last_corr_, &tau_,   &sweep_save1_, &sweep_save2_};
  for (int k = 0; k < 9; ++k) *blocks[k] = real_blocks.tail(static_cast<std::int64_t>(k) * nt_ + 1, nt_);
  // Every element is written before it is read: d_mask by SLOGST2, the others
  // by the step's set-up, arith below.
  const auto n = static_cast<std::size_t>(nt_);
  CrankNicolsonArrays& a = *arrays_;
  d_mask_ = a.d_mask.take(n);
  arith_ = a.arith.take(n);
  std::fill(arith_, arith_ + n, static_cast<unsigned char>(0));  // read by rebuild_lists before the first set-up
  q_ = a.q.take(n);
  cube_ = a.cube.take(n);
  fourth_ = a.fourth.take(n);
  g0_ = a.g0.take(n);
  gt0_ = a.gt0.take(n);
  q0_ = a.q0.take(n);
  integrated_.clear(n);
  arithmetic_.clear(n);
  entries_.build();
}

// The order is needed: SLOGST2 writes d_mask and the four masks, the fold reads those masks, and
// the node lists read d_mask.
void CrankNicolsonCore::rebuild_masks() {
  Vec<std::int32_t> d_mask(d_mask_, nt_);
  SLOGST2(d_mask, fluidic_mask_, linear_mask_, radiative_mask_, db_mask_);
  refresh_entry_masks();
  rebuild_lists();
}

// Keeps index order inside each list, so both the Newton pass and the sweeps visit nodes in
// ascending index and read the neighbours' latest values.
void CrankNicolsonCore::rebuild_lists() {
  integrated_.count = 0;
  arithmetic_.count = 0;
  for (std::int32_t i = 1; i <= nt_; ++i) {
    if (d_mask_[i - 1] == 0) continue;
    (arith_[i - 1] ? arithmetic_ : integrated_).push(i);
  }
}

void CrankNicolsonCore::source_sums() {
  const double* qa = gar_thermalnodeheatsourcesalbedo.data();
  const double* qe = gar_thermalnodeheatsourcesplanet.data();
  const double* qi = gar_thermalnodeheatsourcesinternal.data();
  const double* qr = gar_thermalnodeheatsourcesother.data();
  const double* qs = gar_thermalnodeheatsourcessolar.data();
  // Q is the sum of the albedo, planet, internal, other and solar sources of each node.
  for (std::int32_t k = 0; k < nt_; ++k) q_[static_cast<std::size_t>(k)] = qa[k] + qe[k] + qi[k] + qr[k] + qs[k];
}

// Nodes in the "D" or "B" mask but not "D" are refreshed here after V10001, because their
// temperatures can change there; "D" nodes get their powers as they are updated.
void CrankNicolsonCore::boundary_powers() {
  for (std::int32_t i = 1; i <= nt_; ++i)
    if (db_mask_(i) != 0 && d_mask_[static_cast<std::size_t>(i - 1)] == 0) store_powers(i);
}

// S9TCLC: the damped Newton correction of one node's trapezoidal balance.
void CrankNicolsonCore::update_node(std::int32_t i, const AbsSums4& s, double& relxcc, std::int32_t& nrlxcc,
                                    double& dtrocc, std::int32_t& ndtroc, std::int32_t& flagged) {
  const auto k = static_cast<std::size_t>(i - 1);
  const double dt = GLOR.DTIMEU;
  const double c = cap_[k];
  const double ti = temps_[k];
  const double ti_abs = ti + tabs_;
  const double x3 = cube_[k];
  // r1 is the rate at the current temperature: with x3 = (Ti + TABS)^3, the term ti_abs * s.r * x3
  // is STEFAN sum GR (Ti + TABS)^4, so the numerator is Q plus the linear and radiative inflows.
  const double r1 = (q_[k] + s.b + s.r4 - ti_abs * (s.a + s.r * x3)) / c;
  const double rate0 = rate0_(i);
  const double residual = t0_(i) + dt * (rate0 + r1) / 2.0 - ti;
  // This is the Newton step of residual = T0 + dt (rate0 + r1) / 2 - T. Its derivative magnitude
  // is 1 + dt (A + 4 R x3) / (2 C); for example dt = 10, C = 100, A = 2, R = 0 gives the divisor
  // 1.1.
  const double correction = residual / (1.0 + dt * (s.a / 2.0 + 2.0 * s.r * x3) / c);
  temps_[k] = ti + GLOR.DAMPT * correction;
  store_powers(i);
  // Feeds the pass maxima: the rate change over the step for DTROCC and the correction size for
  // RELXCC, each with its node.
  raise_nan_wins(dtrocc, ndtroc, dt * std::fabs(r1 - rate0), i);
  raise_nan_wins(relxcc, nrlxcc, std::fabs(correction), i);
  // Written as a negated test so that a NaN also counts as out of range. The first such node is
  // kept in flagged, and iterate stops the run on it after the pass.
  if (!(std::fabs(temps_[k]) <= kTemperatureLimit)) {
    solution_seams().PRTWAR(i);
    if (flagged == 0) flagged = i;
  }
}

// S9LOP1: the step's set-up after its first V10001.
void CrankNicolsonCore::step_setup() {
  // Reset so that the loop below finds the smallest time constant of this step.
  GLOR.CSGMIN = SRLMAX();
  // A change raised by run's V10001 is folded again here and cleared.
  if (status_changed != 0) {
    refresh_entry_masks();
    status_changed = 0;
  }
  entries_.refresh_values();
  // T0 is the step-start temperature that every attempt and largest_change measure from.
  std::memcpy(t0_.data(), temps_, sizeof(double) * static_cast<std::size_t>(nt_));
  source_sums();
  const double dt = GLOR.DTIMEU;
  const double arith_limit = GLOR.ARITH * dt;
  const double* t0 = t0_.data();
  for (std::int32_t i = 1; i <= nt_; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    // S4GSUM at T0.
    double g_sum = 0.0, gt_sum = 0.0;
    entries_.linearised_sums(i, t0, fluid_temps_, stefan_, tabs_, g_sum, gt_sum);
    const double c = cap_[k];
    double tau;
    // No capacitance gives tau 0, which is arithmetic for any ARITH x DTIMEU not below 0; a zero
    // sum G gives SRLMAX. For example, C = 50 and G = 2 give tau 25, which is arithmetic when
    // ARITH = 3 and dt = 10 (limit 30).
    if (SMINRL(c))
      tau = 0.0;
    else if (SMINRL(g_sum))
      tau = SRLMAX();
    else
      tau = c / g_sum;
    tau_(i) = tau;
    // Taken over every node, not only "D" ones; the strict test keeps the first of equal values.
    if (tau < GLOR.CSGMIN) {
      GLOR.CSGMIN = tau;
      GLOI.NCSGMN = i;
    }
    const bool arithmetic = tau <= arith_limit;
    arith_[k] = static_cast<unsigned char>(arithmetic);
    // Kept so that redecide_arithmetic can form a first estimate at a new step without the sums of
    // T0.
    g0_[k] = g_sum;
    gt0_[k] = gt_sum;
    q0_[k] = q_[k];
    rate0_(i) = 0.0;
    if (d_mask_[k] != 0 && !arithmetic) {
      const double c_dt = c / dt;
      // Implicit step of the linearised balance, C (T - T0) / dt = Q + sum G Tj - G T. For
      // example, C = 100, dt = 10, T0 = 20, Q = 0, G = 2 and GT = 60 give T = 260 / 12 ≈ 21.67 and
      // rate0 = 0.2.
      temps_[k] = (c_dt * t0[k] + q_[k] + gt_sum) / (c_dt + g_sum);
      rate0_(i) = (q_[k] + gt_sum - g_sum * t0[k]) / c;
      if (!(temps_[k] <= kTemperatureLimit)) node_fatal_message(kTemperatureHead, i, 1, "S9Lop1");  // signed test
    }
    store_powers(i);
  }
  // The arithmetic flags just changed, so the lists are rebuilt before the sweeps bring those
  // nodes to balance around the first estimates.
  rebuild_lists();
  arithmetic_sweeps();
}

// A retried attempt decides the arithmetic nodes again with its step (tau,
// T0 and Q of the step start stay): a node that stops being arithmetic gets
// the first estimate and start rate of the step's set-up at the new step; one
// that becomes arithmetic the start rate 0, which its sweeps then replace.
// The attempt that was rejected kept the flags of the longer step, so that
// a node too slow for the shorter one still jumped to its balance there.
void CrankNicolsonCore::redecide_arithmetic() {
  const double dt = GLOR.DTIMEU;
  const double limit = GLOR.ARITH * dt;
  bool changed = false;
  for (std::int32_t i = 1; i <= nt_; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (d_mask_[k] == 0) continue;
    const bool arithmetic = tau_(i) <= limit;
    if (arithmetic == (arith_[k] != 0)) continue;
    changed = true;
    arith_[k] = static_cast<unsigned char>(arithmetic);
    rate0_(i) = 0.0;
    if (arithmetic) continue;
    const double c = cap_[k];
    const double c_dt = c / dt;
    temps_[k] = (c_dt * t0_(i) + q0_[k] + gt0_[k]) / (c_dt + g0_[k]);
    rate0_(i) = (q0_[k] + gt0_[k] - g0_[k] * t0_(i)) / c;
    if (!(temps_[k] <= kTemperatureLimit)) node_fatal_message(kTemperatureHead, i, 1, "S9Lop1");  // signed test
    store_powers(i);
  }
  // The lists are rebuilt only when some node changed side.
  if (changed) rebuild_lists();
}

// S9ARTH: Gauss-Seidel sweeps over the arithmetic nodes of status "D".
void CrankNicolsonCore::arithmetic_sweeps() {
  const double relxca = GLOR.RELXCA;
  const double dampt = GLOR.DAMPT;
  const double dt = GLOR.DTIMEU;
  const std::int32_t nloop = GLOI.NLOOP;
  const std::span<const std::int32_t> arithmetic = arithmetic_.nodes();
  for (const std::int32_t i : arithmetic) {
    // Starting above RELXCA makes each arithmetic node take part in the first sweep; entry_copy_
    // keeps the entry temperatures for the closing RELXCC update.
    last_corr_(i) = 1.0 + relxca;
    entry_copy_(i) = temps_[i - 1];
  }
  for (std::int64_t sweep = 1;; ++sweep) {
    double largest = 0.0;
    for (const std::int32_t i : arithmetic) {
      const auto k = static_cast<std::size_t>(i - 1);
      // A node that has settled stays out of the later sweeps: its 0 stays at or below any
      // non-negative RELXCA.
      if (!(last_corr_(i) > relxca)) {
        last_corr_(i) = 0.0;
        continue;
      }
      const AbsSums4 s = abs_sums(i);
      const double q = q_[k];
      const double ti = temps_[k];
      double c;
      // With no conductance, a nonzero source gives the infinite correction and a zero source
      // gives no move.
      if (SMINRL(s.a) && SMINRL(s.r)) {
        c = std::fabs(q) > kRealZero ? kInfiniteRate : 0.0;
      } else if (SMINRL(s.a)) {
        // Purely radiative: (T + TABS)^4 = (Q + R4) / R, so the new value comes from a fourth
        // root, which needs a non-negative argument.
        const double arg = (q + s.r4) / s.r;
        if (arg < 0.0) node_fatal_message("SLCRNC: Negative fourth power in the radiative balance of@", i, 2, "S9Arth");
        c = std::sqrt(std::sqrt(arg)) - tabs_ - ti;
      } else if (SMINRL(s.r)) {
        // Purely linear: T + TABS = (Q + B) / A. For example, Q = 10, A = 2 and B = 600 give 305.
        c = (q + s.b) / s.a - tabs_ - ti;
      } else {
        const double ti_abs = ti + tabs_;
        const double x3 = cube_[k];
        // Both kinds: one Newton step on the balance, whose derivative is A + 4 R (T + TABS)^3.
        c = (q + s.b + s.r4 - ti_abs * (s.a + s.r * x3)) / (s.a + 4.0 * s.r * x3);
      }
      const double a = std::fabs(c);
      last_corr_(i) = a;
      temps_[k] = ti + dampt * c;
      store_powers(i);
      // For an arithmetic node, rate0 is its mean rate over the step so far.
      rate0_(i) = (temps_[k] - t0_(i)) / dt;
      // Once largest is NaN it stays NaN, since NaN == NaN is false, and a NaN correction replaces
      // any value. Neither break test holds for NaN, so the sweeps then run to NLOOP.
      if (largest == largest && !(a <= largest)) largest = a;
      if (!(temps_[k] <= kTemperatureLimit)) node_fatal_message(kTemperatureHead, i, 1, "S9Arth");  // signed test
    }
    if (largest > relxca) {
      // S9EXTR(4, 1, sweep) over the swept nodes: the others do not move here.
      const std::int64_t r = sweep % 4;
      if (r == 2) {
        for (const std::int32_t i : arithmetic) sweep_save1_(i) = temps_[i - 1];
      } else if (r == 3) {
        for (const std::int32_t i : arithmetic) sweep_save2_(i) = temps_[i - 1];
      } else if (r == 0) {
        for (const std::int32_t i : arithmetic) {
          extrapolate_value(temps_[i - 1], sweep_save1_(i), sweep_save2_(i), relxca);
        }
      }
    }
    // Ends on convergence or after NLOOP sweeps; an NLOOP of 1 or less allows one sweep.
    if (largest <= relxca || sweep >= nloop) break;
  }
  // RELXCC also takes each arithmetic node's whole move over these sweeps.
  for (const std::int32_t i : arithmetic)
    raise_nan_wins(GLOR.RELXCC, GLOI.NRLXCC, std::fabs(temps_[i - 1] - entry_copy_(i)), i);
}

// S9NEWT: the iteration passes of one attempt.
void CrankNicolsonCore::iterate() {
  handled_change_ = false;
  // When MTDTST(2) holds, V10001 runs on every pass; otherwise it runs on the first two passes
  // only.
  const bool every_pass = MTDTST(2);
  for (std::int64_t pass = 1;; ++pass) {
    ++GLOI.LOOPCT;
    if (pass <= 2 || every_pass) {
      model_blocks().V10001();
      // A status change met here rebuilds the masks and lists before the pass; its flag is raised
      // again after the passes so that the step loop sees it.
      if (status_changed != 0) {
        rebuild_masks();
        entries_.refresh_values();
        status_changed = 0;
        handled_change_ = true;
      } else {
        entries_.refresh_values();
      }
      source_sums();
      boundary_powers();
    }
    // The maxima restart at zero on each pass; their node numbers carry over from the globals, so
    // they keep their values when no node raises a maximum.
    double relxcc = 0.0, dtrocc = 0.0;
    std::int32_t nrlxcc = GLOI.NRLXCC, ndtroc = GLOI.NDTROC, flagged = 0;
    for (const std::int32_t i : integrated_.nodes())
      update_node(i, abs_sums(i), relxcc, nrlxcc, dtrocc, ndtroc, flagged);
    GLOR.RELXCC = relxcc;
    GLOR.DTROCC = dtrocc;
    GLOI.NRLXCC = nrlxcc;
    GLOI.NDTROC = ndtroc;
    arithmetic_sweeps();
    bool done = false;
    // A pass ends the attempt on convergence, on NLOOP passes (with an error), or when RELXCC is
    // within 10 RELXCA while DTROCC is not within DTROCA; that last test also holds for a NaN
    // DTROCC.
    if (GLOR.RELXCC <= GLOR.RELXCA) {
      done = true;
    } else if (GLOI.LOOPCT >= GLOI.NLOOP) {
      static const std::string text =
          text_padded("SLCRNC: Solution failed to converge@NLOOP exceeded", kCoreTextLength);
      SETERX(text, 3, 2, "S9NewT");
      done = true;
    } else if (GLOR.RELXCC < 10.0 * GLOR.RELXCA && !(GLOR.DTROCC <= GLOR.DTROCA)) {
      done = true;
    }
    // Reported only after the pass's maxima have been stored.
    if (flagged != 0) node_fatal_message(kTemperatureHead, flagged, 1, "S9NewT");
    if (done) break;
    // The extrapolated values keep their powers until the nodes are next updated.
    S9EXTR(4, 1, pass, nt_, GLOR.RELXCA, save1_, save2_, gar_thermalnodetemps.vec());
  }
  status_changed = handled_change_ ? 1 : 0;
}

double CrankNicolsonCore::largest_change() const {
  // The limit is recomputed at the current DTIMEU, so only the nodes integrated in this attempt
  // count.
  const double limit = GLOR.ARITH * GLOR.DTIMEU;
  double largest = 0.0;
  for (std::int32_t i = 1; i <= nt_; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (d_mask_[k] == 0 || !(tau_(i) > limit)) continue;
    const double d = std::fabs(temps_[k] - t0_(i));
    if (largest == largest && !(d <= largest)) largest = d;
  }
  return largest;
}

// S9SLVE: the step loop.
void CrankNicolsonCore::run() {
  steps_ = 0;
  for (LimitRow& row : limits_) row.count = 0;
  // A pending change is left for the rebuild after the step's V10001.
  if (status_changed == 0) rebuild_masks();
  const Vec<double> temps = gar_thermalnodetemps.vec();
  while (GLOR.TIMEO < GLOR.TIMEND) {
    ++steps_;
    GLOI.LOOPCT = 0;
    // V10001 sees the step start at TIMEM; each attempt then sees the step end.
    GLOR.TIMEM = GLOR.TIMEO;
    model_blocks().V10001();
    if (status_changed != 0) rebuild_masks();
    step_setup();
    for (;;) {
      GLOR.TIMEM = GLOR.TIMEN;
      iterate();
      // A rejected attempt rescales the temperatures; their powers keep their
      // last values until the nodes are next updated.
      if (S9TIME(largest_change(), times_, limits_, temps, t0_)) break;
      // The rejected attempt has set a new step, so the nodes whose time constant now crosses
      // ARITH x DTIMEU switch side.
      redecide_arithmetic();
    }
  }
  report_limit_warnings({"SLCRNC", "S9Slve", 55}, steps_, limits_);
}

}  // namespace

void SLCRNC() {
  SolutionFrame frame(kSlcrncTexts);
  frame.check_times(1);
  frame.check_outint(2);
  frame.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}, {CcId::RELXCA, 5}});
  frame.check_required({{CcId::ARITH, 9},
                        {CcId::DAMPT, 10},
                        {CcId::DTMIN, 11},
                        {CcId::DTMAX, 12},
                        {CcId::DTPMAX, 13},
                        {CcId::DTROCA, 14},
                        {CcId::STEFAN, 15},
                        {CcId::TABS, 16},
                        {CcId::METHOD, 17}});
  frame.check_clock();
  frame.collect_events();
  const std::int64_t nt = FLAGS.NumThermalNodes;
  const std::int64_t ng = FLAGS.NumFluidicConds, nl = FLAGS.NumLinearConds, nr = FLAGS.NumRadiativeConds;
  // The integer need covers the four masks; the real need covers the nine node blocks.
  frame.test_work_space(
      std::max(SolutionFrame::int_shortfall(nt + ng + nl + nr), SolutionFrame::real_shortfall(9 * nt + 1)), 6);
  const Vec<std::int32_t> fluidic_mask = frame.take_int(ng);
  const Vec<std::int32_t> linear_mask = frame.take_int(nl);
  const Vec<std::int32_t> radiative_mask = frame.take_int(nr);
  const Vec<std::int32_t> db_mask = frame.take_int(nt);
  const Vec<double> real_blocks = frame.take_real(9 * nt);
  // Nothing runs when the frame was skipped.
  if (frame.skipped()) return;
  frame.interval_first_start(false);
  SolutionFrame::start_services();
  SolutionFrame::output_at_start();
  {
    // The core is scoped so that it is destroyed before finish_times.
    CrankNicolsonCore core(frame.times(), fluidic_mask, linear_mask, radiative_mask, db_mask, real_blocks);
    core.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
