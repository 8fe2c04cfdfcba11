#include "fluid/fgenfi.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/ordering.hpp"
#include "fluid/shared_kernels.hpp"
#include "fluid/skyline.hpp"
#include "fluid/solution_start.hpp"
#include "fluid/two_phase_energy.hpp"
#include "fluid/two_phase_links.hpp"
#include "fluid/two_phase_pressure.hpp"
#include "fluid/two_phase_thermal.hpp"
#include "fluid/two_phase_update.hpp"
#include "fluid/two_phase_work.hpp"
#include "fluid/volume_update.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

constexpr std::size_t kTextLength = 250;

constexpr NumberedText kFgenfiLiterals[] = {
    {1,
     "FGENFI: Control constant nloop not specified@See User Manual description of Fgenfi for a list of required "
     "control constants"},
    {2,
     "FGENFI: Control constant relxca not specified@See User Manual description of Fgenfi for a list of required "
     "control constants"},
    {3,
     "FGENFI: Control constant frlxca not specified@See User Manual description of Fgenfi for a list of required "
     "control constants"},
    {4,
     "FGENFI: Control constant relxma not specified@See User Manual description of Fgenfi for a list of required "
     "control constants"},
    {5, "FGENFI: timend is not greater than TIMEO@See Engineering Manual for control constant definitions"},
    {6,
     "FGENFI: Control constant outint not specified@Default is timend - TIMEO; see User Manual description of Fgenfi "
     "for a list of control constants"},
    {7,
     "FGENFI: Insufficient work space@An extra           words needed, increase DYSTOR on $EXECUTION record, see "
     "User Manual description of $EXECUTION block"},
    {8,
     "FGENFI: Insufficient work space@An extra           words needed: increase DYSTOR on $EXECUTION record. See "
     "User Manual description of $EXECUTION block"},
};

constexpr SolutionTexts kFgenfiTexts{.routine = "FGENFI",
                                     .solver = "TRFL2P",
                                     .timend_severity = 3,
                                     .outint_see = kOutintCommaSee,
                                     .work_space_needed = kWorkSpaceCommaRecord,
                                     .literal = kFgenfiLiterals,
                                     .text_length = kTextLength};

// Constants the steps read, refused when undefined (after the solution's own
// tests, numbered after them).
constexpr std::int32_t kFirstFurtherNumber = 9;

// The profile solves of an iteration: the enthalpy rows and the pressure rows.
constexpr std::string_view kZeroDivide[2] = {
    "FGENFI: Zero divide in matrix solution for enthalpy@Error ocurred in routine ",
    "FGENFI : Zero divide in matrix solution for pressure@Error ocurred in routine "};

[[noreturn]] void zero_pivot(std::int32_t number, std::string_view part, std::int32_t node) {
  std::string text(kZeroDivide[number - 1]);
  text += text_padded(part, 6);
  text += ". Check boundary node definitions: Model = ";
  text += text_padded(gar_modelnames(SMODND(node)).view(), 24);
  text += ", node =";
  text += right_int(gar_fluidnodenums(node), 9);
  fatal_message(text_padded(text, kTextLength), number, "Fgfitr");
}

bool defined(double v) { return !SDUNDF(v); }

// The time loop and the iteration of one FGENFI call over its work space.
class TwoPhaseSolution {
 public:
  TwoPhaseSolution(StepTimes& times, const TwoPhaseProfile& profile, const TwoPhaseNodes& nodes,
                   const TwoPhaseLinks& links, const TwoPhaseThermal& thermal)
      : times_(times),
        profile_(profile),
        nodes_(nodes),
        links_(links),
        thermal_(thermal),
        nf_(FLAGS.NumFluidNodes),
        nl_(FLAGS.NumMassFlowLinks),
        nt_(FLAGS.NumThermalNodes) {}

  // FGFIIT: the steps from TIMEO to TIMEND.
  void run() {
    conductors_.build();
    diameters0_.assign(static_cast<std::size_t>(nf_), 0.0);
    lengths0_.assign(static_cast<std::size_t>(nf_), 0.0);
    converged_ = true;
    halved_ = false;
    f_enthalpy_ = f_pressure_ = 0.5;
    GLOI.LOOPCT = 0;
    for (std::int32_t k = 1; k <= nf_; ++k) {
      nodes_.h_new(k) = gar_fluidnodespecenthalpies(k);
      nodes_.p_new(k) = gar_fluidnodepressures(k);
    }
    std::fill(profile_.store.begin(), profile_.store.end(), 0.0);
    // A model without fluid nodes still steps its thermal network.
    if (!(profile_.length >= 1 || nt_ > 0)) return;
    LoopGuard guard("FGFIIT");
    do {
      guard.tick();
      step_control();
      if (GLOR.DTIMEU > 0.0) {
        if (nt_ > 0) {
          STSOLT("THERMAL");
          model_blocks().V10001();
          conductors_.refresh();
          conductors_.renew_powers();
          TSTAB2(conductors_, thermal_, nodes_.t0);
        }
        CVOLST(nf_, GLOR.DTIMEU, gar_fluidnodevolumechangerates.vec(), gar_fluidnodevolumecontrolflags.vec(),
               gar_fluidnodehydraulicdiameters.vec(), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(),
               gar_fluidnodevolumes.vec(), nodes_.vr);
        iterate();
      }
    } while (GLOR.TIMEO + 0.1 * GLOR.DTIMEU < GLOR.TIMEND);
    STSOLT(" ");
  }

 private:
  // FFITST: accepts or rejects the step just iterated and sets the next one.
  void step_control() {
    bool accepted;
    if (GLOR.DTIMEU > 1.000001 * GLOR.DTMIN) {
      accepted = converged_;
      at_minimum_ = false;
    } else {
      at_minimum_ = true;
      accepted = true;
      if (!converged_)
        SETERX("Non-convergence in FGENFI@Timestep at minimum, solution cannot converge within NLOOP iterations", 2, 1,
               "FFITST");
    }
    double r;
    if (accepted) {
      save_state();
      GLOR.DTCOUR = nl_ > 0 ? SFICOU() : 0.0;
      if (GLOR.DTIMEU > 0.0) {
        model_blocks().V20001();
      } else {
        GLOR.DTIMEU = 1.0e38;
      }
      if (defined(GLOR.DTIMEI)) {
        r = std::fmin(GLOR.DTIMEI, GLOR.DTMAX);
      } else {
        r = nl_ == 0 ? GLOR.DTMAX : std::fmin(GLOR.DTMAX, GLOR.RLCOUR * GLOR.DTCOUR);
      }
      r = std::fmax(r, GLOR.DTMIN);
      if (halved_) {
        if (1.5 * GLOR.DTIMEU < r) {
          r = 1.5 * GLOR.DTIMEU;
        } else {
          halved_ = false;
        }
      }
      output_if_due(times_);
      GLOR.TIMEO = GLOR.TIMEN;
    } else {
      r = std::fmax(GLOR.DTIMEU / 2.0, GLOR.DTMIN);
      halved_ = true;
      restore_state();
    }
    GLOR.DTIMEU = r;
    propose_step_end(times_);
    GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  }

  void save_state() {
    for (std::int32_t k = 1; k <= nf_; ++k) {
      const auto u = static_cast<std::size_t>(k - 1);
      nodes_.p0(k) = gar_fluidnodepressures(k);
      nodes_.h0(k) = gar_fluidnodespecenthalpies(k);
      nodes_.t0(k) = gar_fluidnodetemps(k);
      nodes_.x0(k) = gar_fluidnodevapourqualities(k);
      nodes_.v0(k) = gar_fluidnodevolumes(k);
      nodes_.a0(k) = gar_fluidnodeflowareas(k);
      nodes_.s0(k) = gar_fluidnodemassflowsources(k);
      nodes_.rho0(k) = nodes_.rho(k);
      nodes_.drho_dh0(k) = nodes_.drho_dh(k);
      nodes_.drho_dp0(k) = nodes_.drho_dp(k);
      diameters0_[u] = gar_fluidnodehydraulicdiameters(k);
      lengths0_[u] = gar_fluidnodelengths(k);
    }
    for (std::int32_t l = 1; l <= nl_; ++l) {
      links_.m0(l) = gar_massflowlinkflowrates(l);
      links_.h0(l) = gar_massflowlinkenthalpies(l);
    }
    for (std::int32_t i = 1; i <= nt_; ++i) thermal_.t0(i) = gar_thermalnodetemps(i);
  }

  // The state of the last accepted step, geometry included, so that the
  // volume change of the repeated step starts from it.
  void restore_state() {
    for (std::int32_t k = 1; k <= nf_; ++k) {
      const auto u = static_cast<std::size_t>(k - 1);
      gar_fluidnodepressures(k) = nodes_.p0(k);
      gar_fluidnodespecenthalpies(k) = nodes_.h0(k);
      gar_fluidnodetemps(k) = nodes_.t0(k);
      gar_fluidnodevapourqualities(k) = nodes_.x0(k);
      gar_fluidnodevolumes(k) = nodes_.v0(k);
      gar_fluidnodeflowareas(k) = nodes_.a0(k);
      gar_fluidnodehydraulicdiameters(k) = diameters0_[u];
      gar_fluidnodelengths(k) = lengths0_[u];
      nodes_.rho(k) = nodes_.rho0(k);
      nodes_.drho_dh(k) = nodes_.drho_dh0(k);
      nodes_.drho_dp(k) = nodes_.drho_dp0(k);
    }
    for (std::int32_t l = 1; l <= nl_; ++l) {
      gar_massflowlinkflowrates(l) = links_.m0(l);
      gar_massflowlinkenthalpies(l) = links_.h0(l);
    }
    for (std::int32_t i = 1; i <= nt_; ++i) gar_thermalnodetemps(i) = thermal_.t0(i);
  }

  // One profile solve into `target`; a zero pivot ends the run.
  double solve(Vec<double> target, std::int32_t number) {
    double change = 0.0;
    std::int32_t failed = 0;
    char routine[6];
    const Mat<std::int32_t>& t = profile_.table;
    FHSKS1(profile_.store, t.column(kDiagonal), t.column(kWidenedFirstColumn), t.column(kLastColumn), nf_,
           t.column(kRowToNode), t.column(kFirstColumn), nodes_.rhs, target, change, failed, TextRef(routine, 6));
    if (failed != 0) zero_pivot(number, std::string_view(routine, 6), failed);
    return change;
  }

  // FGFITR: iterates the step until converged or NLOOP iterations.
  void iterate() {
    converged_ = false;
    GLOR.FRLXCC = 0.0;
    GLOI.NFRLXC = 0;
    GLOR.RELXMC = 0.0;
    GLOI.NRLXMC = 0;
    GLOI.SUMFLL = 0;
    GLOI.SUMTHL = 0;
    const std::int32_t qtrsol = text_equal(cc_text(GLOC.QTRSOL), "YES") ? 1 : 0;
    if (qtrsol == 1) {
      std::int32_t row = 1;
      for (std::int32_t j = 1; j <= profile_.components; ++j) {
        double mass = 0.0;
        for (const std::int32_t last = profile_.table(j, kComponentEnd); row <= last; ++row) {
          const std::int32_t k = profile_.node_of(row);
          mass += nodes_.rho0(k) * gar_fluidnodevolumes(k);
        }
        profile_.masses(j) = mass;
      }
    }
    std::int32_t fluid_converged = 1, thermal_converged = 1;
    bool first = true;
    double dh = 0.0, dp = 0.0, dh_prev = 0.0, dp_prev = 0.0;
    for (std::int32_t k = 1;; ++k) {
      GLOI.LOOPCT = k;
      dh = dp = 0.0;
      std::int32_t sweeps = 0;
      STSOLT(" ");
      model_blocks().V10001();
      GLOR.FRLXCC = 0.0;
      GLOI.NFRLXC = 0;
      GLOR.RELXMC = 0.0;
      GLOI.NRLXMC = 0;
      if (nf_ > 0) {
        ++GLOI.SUMFLL;
        ++GLOI.SUMTHL;
        STSOLT("THERMAL");
        model_blocks().V10001();
        conductors_.refresh();
        FCNGTK(profile_, nodes_, links_, conductors_.fluid());
        dh = solve(nodes_.h_new, 1);
        STSOLT("FLUID");
        model_blocks().V10001();
        if (nl_ > 0) FCMOMK(nodes_, links_, qtrsol);
        FGFIPS(profile_, nodes_, links_, qtrsol);
        dp = solve(nodes_.p_new, 2);
        if (!first) {
          adapt_relaxation(f_enthalpy_, dh, dh_prev);
          adapt_relaxation(f_pressure_, dp, dp_prev);
        }
        if (!at_minimum_) {
          if (!(f_enthalpy_ >= 0.1)) f_enthalpy_ = 0.1;
          if (!(f_pressure_ >= 0.1)) f_pressure_ = 0.1;
        }
        double dampm = std::fmin(f_enthalpy_, f_pressure_);
        if (std::isnan(f_enthalpy_)) dampm = f_pressure_;
        GLOR.DAMPM = dampm;
        if (nl_ > 0) FMCALC(nodes_, links_, dampm, qtrsol);
        for (std::int32_t i = 1; i <= nf_; ++i) {
          const double h = gar_fluidnodespecenthalpies(i), p = gar_fluidnodepressures(i);
          nodes_.h_new(i) = h + dampm * (nodes_.h_new(i) - h);
          nodes_.p_new(i) = p + dampm * (nodes_.p_new(i) - p);
        }
        CVOLSP(gar_fluidnodecompliances.vec(), nf_, nodes_.p_new, gar_fluidnodepressures.vec(), 0, GLOR.DTIMEU,
               gar_fluidnodevolumecontrolflags.vec(), nodes_.vr, gar_fluidnodehydraulicdiameters.vec(),
               gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_fluidnodevolumes.vec());
        fluid_converged = FGUPDT(nodes_, dampm);
        for (std::int32_t i = 1; i <= nf_; ++i) {
          gar_fluidnodespecenthalpies(i) = nodes_.h_new(i);
          gar_fluidnodepressures(i) = nodes_.p_new(i);
        }
        first = false;
      }
      if (nt_ > 0) {
        const ThermalSweeps t = FWBKT3(conductors_, thermal_, k == 1 ? 0 : fluid_converged);
        thermal_converged = t.converged;
        sweeps = t.sweeps;
        GLOI.SUMTHL += t.sweeps;
      }
      if (fluid_converged != 0 && sweeps <= 1 && thermal_converged != 0) converged_ = true;
      if (converged_ || k >= GLOI.NLOOP) break;
      dh_prev = dh;
      dp_prev = dp;
    }
    STSOLT(" ");
  }

  StepTimes& times_;
  TwoPhaseProfile profile_;
  TwoPhaseNodes nodes_;
  TwoPhaseLinks links_;
  TwoPhaseThermal thermal_;
  std::int32_t nf_, nl_, nt_;
  TwoPhaseConductors conductors_;
  // Geometry of the last accepted step beside the saved state of the work space.
  std::vector<double> diameters0_, lengths0_;
  bool converged_ = true, halved_ = false, at_minimum_ = false;
  double f_enthalpy_ = 0.5, f_pressure_ = 0.5;
};

// Refusals at the start of the solution: constants the steps read, step
// sizes and an output interval that must be positive, and the geometry a
// node with links needs. A closed group of linked nodes without a node of
// fixed pressure is no refusal here: its pressure level comes from the
// compressibility of its nodes, or from the loop-mass row with QTRSOL "YES".
void refuse_unusable_settings(SolutionFrame& frame) {
  std::int32_t number = kFirstFurtherNumber;
  const CcId read[] = {CcId::DTMIN, CcId::DTMAX, CcId::RLCOUR, CcId::MINDP, CcId::MINFLO,
                       CcId::GRAVZ, CcId::PABS,  CcId::TABS,   CcId::STEFAN};
  for (const CcId id : read) frame.check_required({{id, number++}});
  if (FLAGS.NumThermalNodes > 0) frame.check_required({{CcId::DAMPT, number}});
  ++number;
  frame.refuse_not_positive(
      {{CcId::OUTINT, number}, {CcId::DTMIN, number + 1}, {CcId::DTMAX, number + 2}, {CcId::DTIMEI, number + 3}});
  number += 4;
  if (!frame.skipped()) refuse_fluid_node_geometry("FGENFI", number);
}

}  // namespace

void FGENFI() {
  SolutionFrame frame(kFgenfiTexts);
  GLOR.DTIMEU = 0.0;
  GLOI.LOOPCT = 0;
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  frame.check_required({{CcId::NLOOP, 1}});
  if (nt > 0) frame.check_required({{CcId::RELXCA, 2}});
  frame.check_required({{CcId::FRLXCA, 3}, {CcId::RELXMA, 4}});
  frame.check_times(5);
  frame.check_outint(6);
  start_fluid_counters();
  // A skipped solution takes back the OUTINT it defaulted.
  refuse_unusable_settings(frame);

  frame.collect_events();
  frame.test_work_space(SolutionFrame::int_shortfall(kTwoPhaseTableColumns * nf + nl), 7);
  TwoPhaseProfile profile;
  profile.table = Mat<std::int32_t>(frame.take_int(kTwoPhaseTableColumns * nf).data(), nf, kTwoPhaseTableColumns);
  TwoPhaseLinks links;
  links.state = frame.take_int(nl);
  const Mat<std::int32_t>& t = profile.table;
  FPNTER(gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), static_cast<std::int32_t>(nf), gar_thermalnodestatuses.vec(),
         t.column(kDiagonal), t.column(kWidenedFirstColumn), t.column(kLastColumn), t.column(kNodeToRow),
         t.column(kRowToNode), profile.components, t.column(kComponentEnd), t.column(kFirstColumn), profile.length);
  const std::int64_t reals = 5 * nt + 17 * nf + 6 * nl + profile.components + profile.length;
  frame.test_work_space(SolutionFrame::real_shortfall(reals), 8);
  if (frame.skipped()) return;

  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  TwoPhaseNodes nodes;
  for (Vec<double>* v :
       {&nodes.rho, &nodes.drho_dh, &nodes.drho_dp, &nodes.rho0, &nodes.drho_dh0, &nodes.drho_dp0, &nodes.p0, &nodes.h0,
        &nodes.t0, &nodes.x0, &nodes.v0, &nodes.a0, &nodes.s0, &nodes.h_new, &nodes.p_new, &nodes.vr, &nodes.rhs})
    *v = frame.take_real(nf);
  for (Vec<double>* v : {&links.c, &links.m, &links.n, &links.o, &links.m0, &links.h0}) *v = frame.take_real(nl);
  TwoPhaseThermal thermal;
  for (Vec<double>* v : {&thermal.t0, &thermal.d0, &thermal.gf, &thermal.hf, &thermal.tp}) *v = frame.take_real(nt);
  profile.masses = frame.take_real(profile.components);
  profile.store = frame.take_real(profile.length);

  if (nf > 0) {
    FGFIIN(nodes);
    if (nl > 0) MHXINI();
  }
  STSOLT(" ");
  model_blocks().V10001();
  STSOLT("THERMAL");
  model_blocks().V10001();
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, std::max<std::int32_t>(FLAGS.NumThermalNodes, 1),
         gar_pcsthermalold.vec(), gar_thermalnodetemps.vec());
  // The stability criterion of the thermal network at the start (SCKCSG).
  if (nt > 0) S5CSGM();

  StepTimes& times = frame.times();
  times.nominal_output = GLOR.TIMEO;
  times.next_output = GLOR.TIMEO;
  {
    TwoPhaseSolution solution(times, profile, nodes, links, thermal);
    solution.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
