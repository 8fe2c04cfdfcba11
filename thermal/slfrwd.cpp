/*
 * Steps the thermal node temperatures by the explicit (forward) rule. Each step calls V10001,
 * rebuilds the masks on a status change and refreshes the entry values. It then moves each
 * capacitive "D" node from the step-start temperatures and sweeps the "D" nodes without
 * capacitance to their balance. The next step is 0.95 times the smallest C / G found, bounded by
 * DTMIN and DTMAX, and every step is accepted.
 */
#include "thermal/slfrwd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

constexpr SolutionTexts kSlfrwdTexts = thermal_solution_texts("SLFRWD");

class ForwardCore {
 public:
  ForwardCore(StepTimes& times, const SumMasks& masks, Vec<double> t0)
      : times_(times), masks_(masks), t0_(t0), nt_(FLAGS.NumThermalNodes) {
    // Written before they are read: d_mask by SLOGST2, the others at every step.
    const auto n = static_cast<std::size_t>(std::max<std::int32_t>(nt_, 1));
    d_mask_ = arrays_->d_mask.take(n);
    arith_ = arrays_->arith.take(n);
    q_ = arrays_->q.take(n);
    entries_.build();
  }

  // S7SLVE: the step loop.
  void run() {
    if (status_changed == 0) rebuild_masks();
    std::int64_t steps = 0;
    LimitRow relxca{"RELXCA", 0, 2};
    for (;;) {
      model_blocks().V10001();
      ++steps;
      if (status_changed != 0) {
        rebuild_masks();
        status_changed = 0;
      }
      entries_.refresh_values();
      step();
      // Below the smallest C / G, as the explicit update needs. For example, CSGMIN = 20 gives 19
      // before the DTMIN and DTMAX bounds.
      GLOR.DTIMEI = 0.95 * GLOR.CSGMIN;
      advance(relxca);
      if (!(GLOR.TIMEO < GLOR.TIMEND)) {  // also a TIMEND the model made NaN
        report_limit_warnings({"SLFRWD", "S7SLVE", 55}, steps, std::span<const LimitRow>(&relxca, 1));
        break;
      }
    }
  }

 private:
  void rebuild_masks() {
    SLOGST2(Vec<std::int32_t>(d_mask_, nt_), masks_.fluidic, masks_.linear, masks_.radiative, masks_.db);
    entries_.fold(masks_.linear, masks_.radiative, masks_.fluidic, masks_.db);
  }

  // S7NEWT: the explicit update, then the arithmetic sweeps.
  void step() {
    const Vec<double> temps = gar_thermalnodetemps.vec();
    if (nt_ > 0) std::memcpy(t0_.data(), temps.data(), sizeof(double) * static_cast<std::size_t>(nt_));
    explicit_update(temps);
    // LOOPCT counts the sweeps, and at least one sweep runs.
    for (GLOI.LOOPCT = 1;; ++GLOI.LOOPCT) {
      sweep(temps);
      if (GLOI.LOOPCT >= GLOI.NLOOP || GLOR.RELXCC <= GLOR.RELXCA) break;
    }
  }

  // S7DIFF: every neighbour at its step-start temperature.
  void explicit_update(Vec<double> temps) {
    GLOR.CSGMIN = SRLMAX();
    const double dt = GLOR.DTIMEU;
    const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
    const double* cap = gar_thermalnodecapacitances.data();
    for (std::int32_t i = 1; i <= nt_; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      q_[k] = node_heat_source(i);
      // Here arithmetic means only a node without capacitance, unlike SLCRNC's time-constant rule.
      arith_[k] = static_cast<unsigned char>(SMINRL(cap[k]));
      if (d_mask_[k] == 0 || arith_[k]) continue;
      double g = 0.0, s = 0.0;
      entries_.linearised_sums(i, t0_.data(), gar_fluidnodetemps.data(), stefan, tabs, g, s);
      const double h = cap[k] / dt;
      // T = T0 + dt (Q + S - G T0) / C. For example, C = 100, dt = 10, G = 2, T0 = 20, Q = 0 and S
      // = 60 give (160 + 60) / 10 = 22.
      temps(i) = ((h - g) * t0_(i) + q_[k] + s) / h;
      if (temperature_out_of_range(temps(i)))
        node_fatal_message("SLFRWD: Temperature > 1.0E10 detected@", i, 1, "S7DIFF");
      // Taken only over capacitive "D" nodes with a nonzero conductance sum.
      if (!SMINRL(g) && cap[k] / g < GLOR.CSGMIN) {
        GLOR.CSGMIN = cap[k] / g;
        GLOI.NCSGMN = i;
      }
    }
  }

  // S7ARTH: one Gauss-Seidel sweep over the arithmetic nodes.
  void sweep(Vec<double> temps) {
    double relxcc = 0.0;
    std::int32_t nrlxcc = GLOI.NRLXCC;
    const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
    for (std::int32_t i = 1; i <= nt_; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      if (d_mask_[k] == 0 || !arith_[k]) continue;
      const AbsSums4 s = entries_.abs_sums(i, temps.data(), gar_fluidnodetemps.data(), stefan, tabs);
      const double change = apply_arithmetic_balance(s, i, q_[k], tabs, temps, "SLFRWD", "S7ARTH");
      if (change > relxcc) {
        relxcc = change;
        nrlxcc = i;
      }
    }
    GLOR.RELXCC = relxcc;
    GLOI.NRLXCC = nrlxcc;
  }

  // S7TIME: the step is always accepted; the next one is DTIMEI bounded.
  void advance(LimitRow& relxca) {
    // Counts the steps that ended with the sweeps unconverged.
    if (GLOR.RELXCC > GLOR.RELXCA) ++relxca.count;
    model_blocks().V20001();
    output_if_due(times_);
    GLOR.DTIMEU = std::min(std::max(GLOR.DTIMEI, GLOR.DTMIN), GLOR.DTMAX);
    GLOR.TIMEO = GLOR.TIMEN;
    propose_step_end(times_);
    GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  }

  StepTimes& times_;
  SumMasks masks_;
  Vec<double> t0_;
  std::int32_t nt_;
  KeptLease<NodeArrays> arrays_{kept_for<ForwardCore, NodeArrays>()};
  std::int32_t* d_mask_;
  unsigned char* arith_;
  double* q_;
  KeptLease<ThermalStoreKeep> store_{kept_thermal_store()};
  EntryCopy& entries_ = store_->entries;  // the store's entries taking part, with their values
};

}  // namespace

void SLFRWD() {
  SolutionFrame frame(kSlfrwdTexts);
  frame.check_times(1);
  frame.check_outint(2);
  // Without NLOOP, one sweep is made and the RELXCA of 1.0E10 makes its test pass.
  if (cc_undefined(CcId::NLOOP)) {
    GLOI.NLOOP = 1;
    GLOR.RELXCA = 1.0e10;
  }
  frame.check_clock();
  frame.collect_events();
  const std::int64_t nt = FLAGS.NumThermalNodes;
  // Each conductor mask gets at least one word.
  const std::int64_t ngf = std::max<std::int32_t>(FLAGS.NumFluidicConds, 1);
  const std::int64_t ngl = std::max<std::int32_t>(FLAGS.NumLinearConds, 1);
  const std::int64_t ngr = std::max<std::int32_t>(FLAGS.NumRadiativeConds, 1);
  frame.test_work_space(
      std::max(SolutionFrame::int_shortfall(nt + ngf + ngl + ngr), SolutionFrame::real_shortfall(nt + 3)), 3);
  SumMasks masks;
  masks.fluidic = frame.take_int(ngf);
  masks.linear = frame.take_int(ngl);
  masks.radiative = frame.take_int(ngr);
  masks.db = frame.take_int(nt);
  const Vec<double> t0 = frame.take_real(nt);
  if (frame.skipped()) return;
  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  SolutionFrame::start_services();
  // The first step is 0.95 times CSGMIN as it stands after start_services.
  GLOR.DTIMEI = 0.95 * GLOR.CSGMIN;
  GLOR.DTIMEU = GLOR.DTIMEI;
  SolutionFrame::output_at_start();
  frame.interval_first_start(true);
  {
    ForwardCore core(frame.times(), masks, t0);
    core.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
