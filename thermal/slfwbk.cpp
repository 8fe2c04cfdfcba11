/*
 * Runs a trapezoidal-rule transient over the thermal nodes. SLFWBK checks the control constants
 * and the work space, then takes four integer masks and one real area of four node-length blocks.
 * ForwardBackwardCore then repeats the same steps until TIMEO reaches TIMEND. First, step_start
 * saves the start temperatures and makes first estimates. Next, iterate sweeps update() over the
 * masked nodes. Last, accept_or_retry either restarts the step or accepts it and chooses the next
 * length. The parts share state through GLOR/GLOI and the kept store's entry copy, whose masks are
 * folded again after a status change.
 */
#include "thermal/slfwbk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

constexpr double kNoStepLimit = 1.0e9;  // a DTPMAX at or above it proposes DTIMEI

constexpr SolutionTexts kSlfwbkTexts = thermal_solution_texts("SLFWBK");

class ForwardBackwardCore {
 public:
  ForwardBackwardCore(StepTimes& times, const SumMasks& masks, Vec<double> reals)
      : times_(times), masks_(masks), nt_(FLAGS.NumThermalNodes) {
    // The real area has 4·nt values, split in order into step-start temperatures, step-start
    // flows, and two scratch blocks (s1_, s2_) that S9EXTR uses across passes.
    t0_ = reals.tail(1, nt_);
    f0_ = reals.tail(static_cast<std::int64_t>(nt_) + 1, nt_);
    s1_ = reals.tail(2 * static_cast<std::int64_t>(nt_) + 1, nt_);
    s2_ = reals.tail(3 * static_cast<std::int64_t>(nt_) + 1, nt_);
    // Written before they are read: d_mask by SLOGST2, the others at every step.
    const auto n = static_cast<std::size_t>(std::max<std::int32_t>(nt_, 1));
    // n is at least 1, so no array is taken with length zero when there are no nodes.
    d_mask_ = arrays_->d_mask.take(n);
    arith_ = arrays_->arith.take(n);
    q_ = arrays_->q.take(n);
    entries_.build();
  }

  // S4SLVE: the step loop.
  void run() {
    // Counts of steps that ended unconverged (row 0) or were accepted at DTMIN over DTPMAX (row
    // 1), reported after the loop.
    LimitRow limits[2] = {{"RELXCA", 0, 2}, {"DTPMAX", 0, 4}};
    std::int64_t attempts = 0;
    GLOI.LOOPCT = 1;
    // A run that starts with no status change pending still needs its masks built once.
    if (status_changed == 0) rebuild_masks();
    const Vec<double> temps = gar_thermalnodetemps.vec();
    while (GLOR.TIMEO < GLOR.TIMEND) {
      model_blocks().V10001();
      if (status_changed != 0) {
        rebuild_masks();
        status_changed = 0;
      }
      entries_.refresh_values();
      step_start(temps);
      iterate(temps);
      double max_dt = 0.0;
      // Only masked nodes with capacitance set the step's largest change; nodes without
      // capacitance jump to balance and would distort the DTPMAX test.
      for (std::int32_t i = 1; i <= nt_; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (d_mask_[k] == 0 || arith_[k]) continue;
        const double d = std::fabs(temps(i) - t0_(i));
        if (d > max_dt) max_dt = d;  // a difference that is not a number is passed over
      }
      accept_or_retry(max_dt, temps, limits);
      ++attempts;
    }
    report_limit_warnings({"SLFWBK", "S4SLVE", 55}, attempts, limits);
  }

 private:
  void rebuild_masks() {
    SLOGST2(Vec<std::int32_t>(d_mask_, nt_), masks_.fluidic, masks_.linear, masks_.radiative, masks_.db);
    entries_.fold(masks_.linear, masks_.radiative, masks_.fluidic, masks_.db);
  }

  // The balance target of an arithmetic node with the sums s (ti its current value).
  double arithmetic_target(const AbsSums4& s, double q, double ti, std::int32_t node, std::string_view reporter) {
    const double tabs = GLOR.TABS;
    const bool a_zero = SMINRL(s.a), r_zero = SMINRL(s.r);
    // A node with no conductance has no balance: a nonzero source gives 1e20, a zero source keeps
    // ti.
    if (a_zero && r_zero) return std::fabs(q) > 1.0e-37 ? 1.0e20 : ti;
    if (a_zero) {
      // Radiation only: r·(T+TABS)^4 = q + r4, so T is the fourth root minus TABS; e.g. r=1,
      // q+r4=1e8 gives 100 − TABS.
      const double arg = (q + s.r4) / s.r;
      if (arg < 0.0)
        node_fatal_message("SLFWBK: Negative fourth power in the radiative balance of@", node, 3, reporter);
      return std::sqrt(std::sqrt(arg)) - tabs;
    }
    // Conduction only: a·(T+TABS) = q + b.
    if (r_zero) return (q + s.b) / s.a - tabs;
    const bool once = MTDTST(1024);
    const double dampt = GLOR.DAMPT, limit = 100.0 * GLOR.RELXCA;
    double x = ti;
    for (std::int32_t n = 1;; ++n) {
      const double xa = x + tabs;
      const double x3 = xa * xa * xa;
      // Newton correction of q + b + r4 − xa·(a + r·xa³), divided by its slope a + 4r·xa³.
      const double c = (q + s.b + s.r4 - xa * (s.a + s.r * x3)) / (s.a + 4.0 * s.r * x3);
      x += dampt * c;
      // A NaN correction stops the loop, because NaN > limit is false.
      if (once || !(std::fabs(c) > limit) || x > 1.0e10 || n >= GLOI.NLOOP) break;
    }
    return x;
  }

  // S4LOP1: step-start temperatures, flows and first estimates.
  void step_start(Vec<double> temps) {
    GLOI.LOOPCT = 1;
    GLOR.CSGMIN = SRLMAX();
    if (nt_ > 0) std::memcpy(t0_.data(), temps.data(), sizeof(double) * static_cast<std::size_t>(nt_));
    const double stefan = GLOR.STEFAN, tabs = GLOR.TABS, dt = GLOR.DTIMEU;
    const double* cap = gar_thermalnodecapacitances.data();
    for (std::int32_t i = 1; i <= nt_; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      // A capacitance that SMINRL counts as zero marks the node as arithmetic for this step.
      arith_[k] = static_cast<unsigned char>(SMINRL(cap[k]));
      q_[k] = node_heat_source(i);
      if (d_mask_[k] == 0 || arith_[k]) continue;
      double g = 0.0, s = 0.0;
      entries_.linearised_sums(i, t0_.data(), gar_fluidnodetemps.data(), stefan, tabs, g, s);
      // The flow at the start temperatures; update() uses it as the explicit half of the
      // trapezoidal average.
      f0_(i) = s - t0_(i) * g;
      const double w = cap[k] / dt;
      // Backward-Euler first estimate; e.g. C=10, dt=1, g=2, s=40, T0=10, q=0 gives w=10 and
      // T=140/12≈11.67.
      temps(i) = (s + w * t0_(i) + q_[k]) / (w + g);
      if (temperature_out_of_range(temps(i)))
        node_fatal_message("SLFWBK: Temperature > 1.0D10 detected@", i, 1, "S4LOP1");
      // Tracks the smallest time constant C/g, and its node, for the step length.
      if (!SMINRL(g) && cap[k] / g < GLOR.CSGMIN) {
        GLOR.CSGMIN = cap[k] / g;
        GLOI.NCSGMN = i;
      }
    }
    // Runs after all the capacitive estimates, so each arithmetic node balances against its
    // neighbours' new values.
    for (std::int32_t i = 1; i <= nt_; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      if (d_mask_[k] == 0 || !arith_[k]) continue;
      const AbsSums4 s = entries_.abs_sums(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs);
      const double x = arithmetic_target(s, q_[k], temps(i), i, "S4LOP1");
      temps(i) = x;
      if (temperature_out_of_range(x)) node_fatal_message("SLFWBK: Temperature > 1.0D10 detected@", i, 2, "S4LOP1");
    }
  }

  // S4TCLC2: one update of node i.
  void update(Vec<double> temps, std::int32_t i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
    const AbsSums4 s = entries_.abs_sums(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs);
    const double t = temps(i);
    double change;
    if (arith_[k]) {
      const bool isolated = SMINRL(s.a) && SMINRL(s.r);
      if (isolated)
        change = std::fabs(q_[k]) > 1.0e-37 ? 1.0e20 : 0.0;
      else
        change = arithmetic_target(s, q_[k], t, i, "S4TCLC2") - t;
    } else {
      const double w = gar_thermalnodecapacitances(i) / GLOR.DTIMEU;
      const double ta = t + tabs;
      const double d = s.r * ta * ta * ta;
      // Trapezoidal residual: w·(T0−T) + q + half of the flow at T plus the start flow f0, with
      // radiation taken at the current temperature.
      const double r = 0.5 * (s.b + s.r4 + f0_(i)) + q_[k] + w * (t0_(i) + tabs) - ta * (0.5 * (s.a + d) + w);
      // The divisor is the residual's slope: radiation contributes 2d because only half its flow
      // is implicit.
      change = r / (2.0 * d + w + 0.5 * s.a);
    }
    temps(i) = t + GLOR.DAMPT * change;
    // The NaN test makes a non-number change the recorded worst one, so it fails the RELXCA test.
    if (std::fabs(change) > GLOR.RELXCC || change != change) {
      GLOR.RELXCC = std::fabs(change);
      GLOI.NRLXCC = i;
    }
    if (temperature_out_of_range(temps(i))) node_fatal_message("Temperature > 1.0D10 detected@", i, 1, "S4TCLC2");
  }

  // S4NEWT: passes until RELXCC is within RELXCA or NLOOP is reached.
  void iterate(Vec<double> temps) {
    for (std::int64_t pass = 1;; ++pass) {
      // step_start set LOOPCT to 1, so the first pass here counts as 2 against NLOOP.
      ++GLOI.LOOPCT;
      GLOR.RELXCC = 0.0;
      for (std::int32_t i = 1; i <= nt_; ++i)
        if (d_mask_[static_cast<std::size_t>(i - 1)] != 0) update(temps, i);
      if (GLOR.RELXCC <= GLOR.RELXCA) return;
      if (GLOI.LOOPCT >= GLOI.NLOOP) {
        static const std::string text =
            text_padded("SLFWBK: Solution failed to converge for this time step@NLOOP count exceeded", 170);
        SETERX(text, 3, 2, "S4NEWT");
        return;
      }
      // Extrapolates the temperatures only after a pass that did not converge.
      S9EXTR(4, 1, pass, nt_, GLOR.RELXCA, s1_, s2_, temps);
    }
  }

  // S4TIME: acceptance by DTPMAX and the next step.
  void accept_or_retry(double max_dt, Vec<double> temps, std::span<LimitRow, 2> limits) {
    const bool limited = GLOR.DTPMAX < kNoStepLimit;
    auto proposal = [&] { return limited ? 0.95 * GLOR.DTIMEU * GLOR.DTPMAX / max_dt : GLOR.DTIMEI; };
    // Rejects only a step still above DTMIN (with a 0.01% margin); a step already at DTMIN is
    // accepted and counted.
    if (max_dt > GLOR.DTPMAX) {
      if (GLOR.DTIMEU > 1.0001 * GLOR.DTMIN) {
        // E.g. DTPMAX=2, DTIMEU=1, max_dt=4: 0.95·1·2/4 = 0.475, then clamped to [DTMIN, DTMAX].
        double dt = std::min(std::max(proposal(), GLOR.DTMIN), GLOR.DTMAX);
        if (dt != dt) dt = GLOR.DTMIN;
        restart_step(dt, temps, t0_);
        return;
      }
      ++limits[1].count;
    }
    model_blocks().V20001();
    output_if_due(times_);
    // A change of 0 gives an unbounded proposal that DTMAX caps.
    const double h = limited && max_dt == 0.0 ? GLOR.DTMAX : proposal();
    // fmin and fmax pass over a NaN proposal and return the bound instead.
    GLOR.DTIMEU = std::fmin(std::fmax(h, GLOR.DTMIN), GLOR.DTMAX);
    GLOR.TIMEO = GLOR.TIMEN;
    propose_step_end(times_);
    GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
    if (!(GLOR.RELXCC <= GLOR.RELXCA)) ++limits[0].count;
  }

  StepTimes& times_;
  SumMasks masks_;
  std::int32_t nt_;
  Vec<double> t0_, f0_, s1_, s2_;
  // Per-node masks, arithmetic flags and sources kept between calls.
  KeptLease<NodeArrays> arrays_{kept_for<ForwardBackwardCore, NodeArrays>()};
  std::int32_t* d_mask_;
  unsigned char* arith_;
  double* q_;
  KeptLease<ThermalStoreKeep> store_{kept_thermal_store()};
  EntryCopy& entries_ = store_->entries;  // the store's entries taking part, with their values
};

}  // namespace

void SLFWBK() {
  SolutionFrame frame(kSlfwbkTexts);
  frame.check_times(1);
  frame.check_outint(2);
  // Each pair is a control constant and the message number reported if it is missing.
  frame.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}, {CcId::RELXCA, 5}});
  frame.check_clock();
  frame.collect_events();
  const std::int64_t nt = FLAGS.NumThermalNodes;
  // Each conductor mask has at least one entry, even when there are no conductors of that kind.
  const std::int64_t ngf = std::max<std::int32_t>(FLAGS.NumFluidicConds, 1);
  const std::int64_t ngl = std::max<std::int32_t>(FLAGS.NumLinearConds, 1);
  const std::int64_t ngr = std::max<std::int32_t>(FLAGS.NumRadiativeConds, 1);
  frame.test_work_space(
      std::max(SolutionFrame::int_shortfall(nt + ngf + ngl + ngr), SolutionFrame::real_shortfall(4 * nt + 2)), 6);
  SumMasks masks;
  masks.fluidic = frame.take_int(ngf);
  masks.linear = frame.take_int(ngl);
  masks.radiative = frame.take_int(ngr);
  masks.db = frame.take_int(nt);
  const Vec<double> reals = frame.take_real(4 * nt);
  // Once the space is taken, a skipped solution returns before any start services or output.
  if (frame.skipped()) return;
  frame.interval_first_start(true);
  SolutionFrame::start_services();
  SolutionFrame::output_at_start();
  {
    ForwardBackwardCore core(frame.times(), masks, reals);
    core.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
