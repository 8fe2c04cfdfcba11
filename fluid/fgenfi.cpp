#include "fluid/fgenfi.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/kept_rows.hpp"
#include "fluid/law_flow.hpp"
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
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/running_max.hpp"
#include "frame/strings.hpp"
#include "store/pcs_fluid_view.hpp"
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

// How far beyond its tolerance a residual of a step accepted at DTMIN may be
// before the step is not vouched for, and the tolerances below which a
// residual is never measured (so that a tolerance of 0, which makes every
// iteration run to NLOOP, does not make every such step fatal).
constexpr double kFarBeyond = 100.0;
constexpr double kMassResidualFloor = 1.0e-6;    // relative
constexpr double kEnergyResidualFloor = 1.0e-3;  // K
// The numbers of FFITST's fatal messages (its warning is number 1).
constexpr std::int32_t kNonphysicalAtMinimum = 2;
constexpr std::int32_t kMassAtMinimum = 3;
constexpr std::int32_t kEnergyAtMinimum = 4;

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
    lay_down_kept_rows();
    converged_ = true;
    halved_ = false;
    f_enthalpy_ = f_pressure_ = kRelaxationStart;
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
    name_unconverged_steps();
  }

 private:
  // What an accepted step keeps and a rejected one puts back: the nodes'
  // state, geometry included (so that the volume change of the repeated step
  // starts from it), and their densities, the links' flows and enthalpies
  // and the thermal temperatures. The mass-flow sources are kept, not put
  // back.
  void lay_down_kept_rows() {
    diameters0_.assign(static_cast<std::size_t>(nf_), 0.0);
    lengths0_.assign(static_cast<std::size_t>(nf_), 0.0);
    scratch_.assign(static_cast<std::size_t>(nf_), 0.0);
    jumps_.assign(static_cast<std::size_t>(nl_), FitStepJump());
    const Vec<double> diameters0(diameters0_.data(), nf_), lengths0(lengths0_.data(), nf_);
    kept_ = KeptRows();
    kept_.add(gar_fluidnodepressures.vec(), nodes_.p0, nf_);
    kept_.add(gar_fluidnodespecenthalpies.vec(), nodes_.h0, nf_);
    kept_.add(gar_fluidnodetemps.vec(), nodes_.t0, nf_);
    kept_.add(gar_fluidnodevapourqualities.vec(), nodes_.x0, nf_);
    kept_.add(gar_fluidnodevolumes.vec(), nodes_.v0, nf_);
    kept_.add(gar_fluidnodeflowareas.vec(), nodes_.a0, nf_);
    kept_.add(gar_fluidnodemassflowsources.vec(), nodes_.s0, nf_, KeptRows::kKeepOnly);
    kept_.add(nodes_.rho, nodes_.rho0, nf_);
    kept_.add(nodes_.drho_dh, nodes_.drho_dh0, nf_);
    kept_.add(nodes_.drho_dp, nodes_.drho_dp0, nf_);
    kept_.add(gar_fluidnodehydraulicdiameters.vec(), diameters0, nf_);
    kept_.add(gar_fluidnodelengths.vec(), lengths0, nf_);
    kept_.add(gar_massflowlinkflowrates.vec(), links_.m0, nl_);
    kept_.add(gar_massflowlinkenthalpies.vec(), links_.h0, nl_);
    kept_.add(gar_thermalnodetemps.vec(), thermal_.t0, nt_);
  }

  // FFITST: accepts or rejects the step just iterated and sets the next one.
  void step_control() {
    bool accepted;
    if (GLOR.DTIMEU > kMinimumStepMargin * GLOR.DTMIN) {
      accepted = converged_;
      at_minimum_ = false;
    } else {
      at_minimum_ = true;
      accepted = true;
      if (!converged_) {
        SETERX("Non-convergence in FGENFI@Timestep at minimum, solution cannot converge within NLOOP iterations", 2, 1,
               "FFITST");
        vouch_for_minimum_step();
        if (unconverged_steps_++ == 0) first_unconverged_ = GLOR.TIMEN;
      }
    }
    double r;
    if (accepted) {
      kept_.keep();
      GLOR.DTCOUR = nl_ > 0 ? SFICOU() : 0.0;
      if (GLOR.DTIMEU > 0.0) {
        warn_superheated_vapour();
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
        if (kStepRegrowth * GLOR.DTIMEU < r) {
          r = kStepRegrowth * GLOR.DTIMEU;
        } else {
          halved_ = false;
        }
      }
      output_if_due(times_);
      GLOR.TIMEO = GLOR.TIMEN;
    } else {
      r = std::fmax(GLOR.DTIMEU * kStepHalving, GLOR.DTMIN);
      halved_ = true;
      kept_.restore();
    }
    GLOR.DTIMEU = r;
    propose_step_end(times_);
    GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  }

  // Steps accepted at DTMIN without convergence pass with the printed
  // warning, whose words are fixed; the line at the end of the run says what
  // they mean (note_run_warning), as it does of the single-phase solutions'
  // flows: "FGENFI: Iteration did not converge within NLOOP iterations in
  // <n> time steps accepted at DTMIN, the first ending at time <t>".
  void name_unconverged_steps() const {
    if (unconverged_steps_ == 0) return;
    note_run_warning("FGENFI: Iteration did not converge within NLOOP iterations in " +
                     std::to_string(unconverged_steps_) +
                     (unconverged_steps_ == 1 ? " time step" : " time steps") +
                     " accepted at DTMIN, the first ending at time " + scientific(first_unconverged_));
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
    nonphysical_node_ = 0;
    GLOR.FRLXCC = 0.0;
    GLOI.NFRLXC = 0;
    GLOR.RELXMC = 0.0;
    GLOI.NRLXMC = 0;
    GLOI.SUMFLL = 0;
    GLOI.SUMTHL = 0;
    const std::int32_t qtrsol = text_equal(cc_text(GLOC.QTRSOL), "YES") ? 1 : 0;
    if (qtrsol == 1) loop_masses();
    std::int32_t fluid_converged = 1, thermal_converged = 1;
    Changes previous;
    for (std::int32_t k = 1;; ++k) {
      GLOI.LOOPCT = k;
      unstarted_ = UnstartedLink();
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
        const Changes changes = fluid_rows(qtrsol);
        const double dampm = relax(changes, k == 1 ? nullptr : &previous, qtrsol);
        // An iterate that no fluid can be in stops the iteration: the step
        // has not converged and is repeated shorter. A node whose iterate
        // crosses the saturated-liquid line keeps the density its rows
        // solved for at the pressure that gives it (cross_saturated_liquid_line);
        // one that has no such pressure, and a state whose density falls
        // with pressure at constant enthalpy (falling_density), stop it too.
        nonphysical_node_ = nonphysical_iterate();
        if (nonphysical_node_ == 0) nonphysical_node_ = cross_saturated_liquid_line(nodes_);
        if (nonphysical_node_ != 0) break;
        fluid_converged = update_fluid_state(dampm);
        nonphysical_node_ = falling_density(nodes_);
        if (nonphysical_node_ != 0) break;
        previous = changes;
      }
      if (nt_ > 0) {
        const ThermalSweeps t = FWBKT3(conductors_, thermal_, k == 1 ? 0 : fluid_converged);
        thermal_converged = t.converged;
        sweeps = t.sweeps;
        GLOI.SUMTHL += t.sweeps;
      }
      if (iteration_ends(k, fluid_converged, sweeps, thermal_converged)) break;
    }
    // A link whose law gives no flow for its drop is judged on the state the
    // iteration ends with: converged so, the link cannot carry its drop.
    // Earlier iterations' pressures are not the step's, and an iteration
    // that does not converge is the step control's to repeat shorter.
    if (converged_ && unstarted_.link != 0)
      refuse_unstarted_link(unstarted_.link, unstarted_.drop, unstarted_.outcome, "FMCALC");
    STSOLT(" ");
  }

  // The end of the iteration. The step has converged when the fluid's
  // changes are within FRLXCA and RELXMA and the thermal sweep converged in
  // one pass. An iteration that reaches NLOOP without that has not converged,
  // whatever the length of the step: the step control repeats it shorter
  // (kStepHalving), and only a step at DTMIN is accepted without convergence
  // (with the warning and the checks of vouch_for_minimum_step).
  bool iteration_ends(std::int32_t k, std::int32_t fluid_converged, std::int32_t sweeps,
                      std::int32_t thermal_converged) {
    if (fluid_converged != 0 && sweeps <= 1 && thermal_converged != 0) converged_ = true;
    return converged_ || k >= GLOI.NLOOP;
  }

  // The largest changes of one iteration's enthalpy and pressure solves.
  struct Changes {
    double enthalpy = 0.0, pressure = 0.0;
  };

  // With QTRSOL "YES": the fluid mass of each connected component at the
  // start of the step, which the loop-mass row keeps: the densities and
  // volumes of the last accepted step (a volume the step changes, CVOLST,
  // changes the density, not the mass).
  void loop_masses() {
    std::int32_t row = 1;
    for (std::int32_t j = 1; j <= profile_.components; ++j) {
      double mass = 0.0;
      for (const std::int32_t last = profile_.table(j, kComponentEnd); row <= last; ++row) {
        const std::int32_t k = profile_.node_of(row);
        mass += nodes_.rho0(k) * nodes_.v0(k);
      }
      profile_.masses(j) = mass;
    }
  }

  // The enthalpy rows (FCNGTK), the link laws (FCMOMK) and the pressure rows
  // (FGFIPS), each solved into its iterate.
  Changes fluid_rows(std::int32_t qtrsol) {
    Changes c;
    STSOLT("THERMAL");
    model_blocks().V10001();
    conductors_.refresh();
    FCNGTK(profile_, nodes_, links_, conductors_.fluid());
    c.enthalpy = solve(nodes_.h_new, 1);
    STSOLT("FLUID");
    model_blocks().V10001();
    if (nl_ > 0) {
      FCMOMK(nodes_, links_, qtrsol);
      weigh_low_drop_links(nodes_, links_, qtrsol);
    }
    FGFIPS(profile_, nodes_, links_, qtrsol);
    (void)solve(nodes_.dp, 2);
    if (nl_ > 0) hold_at_fit_steps(qtrsol);
    c.pressure = take_pressure_iterate();
    return c;
  }

  // Links at a step of their friction fit with their drop inside its jump
  // (find_fit_step_jumps) are taken in the order the flows meet their
  // jumps: at each jump's flow, every link whose flow crosses a step there
  // is held (hold_at_jump) and the corrections are solved again, so that
  // the rest of the network sets their drops; holds the network then does
  // not meet (release_unmet_holds: links in a row held at the jumps of
  // different flows, which no pressures between them meet, or a drop that
  // passes the jump) are released and the corrections solved again.
  void hold_at_fit_steps(std::int32_t qtrsol) {
    const std::span<FitStepJump> jumps(jumps_);
    const auto n = static_cast<std::size_t>(find_fit_step_jumps(nodes_, links_, qtrsol, jumps));
    for (std::size_t k = 0; k < n; ++k) {
      const double at = jumps[k].at;
      bool taken = false;
      for (std::size_t j = 0; j < k && !taken; ++j) taken = std::fabs(jumps[j].at - at) <= kJumpResidual * std::fabs(at);
      if (taken || !hold_at_jump(nodes_, links_, qtrsol, at)) continue;
      resolve_corrections(qtrsol);
      if (release_unmet_holds(nodes_, links_, qtrsol)) resolve_corrections(qtrsol);
    }
  }

  void resolve_corrections(std::int32_t qtrsol) {
    FGFIPS(profile_, nodes_, links_, qtrsol);
    (void)solve(nodes_.dp, 2);
  }

  // The pressure iterate: the model's pressures plus their corrections, and
  // the signed change against the iterate's previous contents of largest
  // magnitude (the first of equal magnitudes in row order; one that is not a
  // number wins and stays), as the profile solve gives it.
  double take_pressure_iterate() {
    double change = 0.0;
    for (std::int32_t r = 1; r <= nf_; ++r) {
      const std::int32_t k = profile_.node_of(r);
      const double p = gar_fluidnodepressures(k) + nodes_.dp(k);
      const double d = p - nodes_.p_new(k);
      if (!std::isnan(change) && (std::fabs(d) > std::fabs(change) || std::isnan(d))) change = d;
      nodes_.p_new(k) = p;
    }
    return change;
  }

  // The relaxation factors adapted to the changes (from the second
  // iteration on), DAMPM the smaller of them, the new link flows (FMCALC)
  // and both iterates relaxed towards the state of the previous iteration.
  double relax(const Changes& c, const Changes* previous, std::int32_t qtrsol) {
    if (previous != nullptr) {
      adapt_relaxation(f_enthalpy_, c.enthalpy, previous->enthalpy);
      adapt_relaxation(f_pressure_, c.pressure, previous->pressure);
    }
    if (!at_minimum_) {
      if (!(f_enthalpy_ >= kRelaxationFloor)) f_enthalpy_ = kRelaxationFloor;
      if (!(f_pressure_ >= kRelaxationFloor)) f_pressure_ = kRelaxationFloor;
    }
    double dampm = std::fmin(f_enthalpy_, f_pressure_);
    if (std::isnan(f_enthalpy_)) dampm = f_pressure_;
    GLOR.DAMPM = dampm;
    if (nl_ > 0) {
      unstarted_ = FMCALC(nodes_, links_, dampm, qtrsol);
      judge_pressure_corrections(nodes_, links_);
    }
    for (std::int32_t i = 1; i <= nf_; ++i) {
      const double h = gar_fluidnodespecenthalpies(i), p = gar_fluidnodepressures(i);
      nodes_.h_new(i) = h + dampm * (nodes_.h_new(i) - h);
      nodes_.p_new(i) = p + dampm * (nodes_.p_new(i) - p);
    }
    return dampm;
  }

  // The first fluid node whose iterate no fluid can be in (0: none): an
  // enthalpy or pressure that is not a finite number, an absolute pressure
  // of zero or less or far above every property table, or a link flow that
  // is not a finite number at one of the node's links.
  std::int32_t nonphysical_iterate() const {
    const double pabs = GLOR.PABS;
    for (std::int32_t i = 1; i <= nf_; ++i) {
      if (!std::isfinite(nodes_.h_new(i)) || !physical_pressure(nodes_.p_new(i) + pabs)) return i;
    }
    for (std::int32_t l = 1; l <= nl_; ++l)
      if (!std::isfinite(gar_massflowlinkflowrates(l))) return gar_massflowlinkcondnodepairs(2 * l - 1);
    return 0;
  }

  // The volumes follow the pressure iterate (CVOLSP), the node state follows
  // both iterates (FGUPDT), which become the model's enthalpies and
  // pressures; the fluid converged flag.
  std::int32_t update_fluid_state(double dampm) {
    CVOLSP(gar_fluidnodecompliances.vec(), nf_, nodes_.p_new, gar_fluidnodepressures.vec(), 0, GLOR.DTIMEU,
           gar_fluidnodevolumecontrolflags.vec(), nodes_.vr, gar_fluidnodehydraulicdiameters.vec(),
           gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), gar_fluidnodevolumes.vec());
    const std::int32_t converged = FGUPDT(nodes_, dampm);
    for (std::int32_t i = 1; i <= nf_; ++i) {
      gar_fluidnodespecenthalpies(i) = nodes_.h_new(i);
      gar_fluidnodepressures(i) = nodes_.p_new(i);
    }
    return converged;
  }

  // A step accepted at DTMIN without convergence: a state no fluid can be
  // in, or a mass or energy residual far beyond what RELXMA and FRLXCA allow,
  // ends the run naming the node, the time and the residual.
  void vouch_for_minimum_step() {
    if (nonphysical_node_ != 0)
      fluid_step_fatal(
          "FGENFI: Fluid state not physical at the minimum step@The iteration reached a pressure, enthalpy or flow no "
          "fluid can have, or a density that falls with pressure",
          nonphysical_node_, kNonphysicalAtMinimum, "FFITST");
    const TwoPhaseResiduals r = step_residuals();
    if (!(r.mass <= kFarBeyond * std::fmax(GLOR.RELXMA, kMassResidualFloor)))
      fluid_step_fatal("FGENFI: Mass balance not met at the minimum step@Relative mass residual " + scientific(r.mass),
                       r.mass_node, kMassAtMinimum, "FFITST");
    if (!(r.energy <= kFarBeyond * std::fmax(GLOR.FRLXCA, kEnergyResidualFloor)))
      fluid_step_fatal(
          "FGENFI: Energy balance not met at the minimum step@Enthalpy residual " + scientific(r.energy) + " K",
          r.energy_node, kEnergyAtMinimum, "FFITST");
  }

  struct TwoPhaseResiduals {
    double mass = 0.0;  // relative to the node's mass and throughput over the step
    std::int32_t mass_node = 0;
    double energy = 0.0;  // the next iteration's enthalpy correction over cp (K)
    std::int32_t energy_node = 0;
  };

  // Per fluid node that keeps a mass balance (not "J", "R" or "K"): the mass
  // now less the mass at the step's start less what the links and sources
  // brought in over the step; and what one more solve of the enthalpy rows
  // at the state reached would still change.
  TwoPhaseResiduals step_residuals() {
    TwoPhaseResiduals r;
    const double dt = GLOR.DTIMEU;
    for (std::int32_t k = 1; k <= nf_; ++k) {
      const char s = gar_fluidnodestatuses(k)[0];
      if (s == 'J' || s == 'R' || s == 'K') continue;
      const double mass = nodes_.rho(k) * gar_fluidnodevolumes(k), mass0 = nodes_.rho0(k) * nodes_.v0(k);
      double throughput = std::fabs(gar_fluidnodemassflowsources(k));
      const FluidStoreView store;
      for (const PcsEntry e : store.links(k))
        if (gar_massflowlinkstatuses(e.conductor)[0] == 'A')
          throughput += std::fabs(gar_massflowlinkflowrates(e.conductor));
      const double inflow = MFCONS(gar_massflowlinkstatuses.vec(), gar_fluidnodemassflowsources.vec(),
                                   gar_massflowlinkcondnodepairs.vec(), gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), 0,
                                   gar_massflowlinkflowrates.vec(), k, gar_thermalnodestatuses.vec());
      const double residual = mass - mass0 - dt * inflow;
      const double scale = std::fmax(mass0, dt * throughput);
      raise_nan_wins(r.mass, r.mass_node, scale > 0.0 ? std::fabs(residual) / scale : std::fabs(residual), k);
    }
    // One more solve of the enthalpy rows, into a copy of the iterate.
    FCNGTK(profile_, nodes_, links_, conductors_.fluid());
    const Vec<double> target(scratch_.data(), nf_);
    std::copy(nodes_.h_new.begin(), nodes_.h_new.end(), target.begin());
    (void)solve(target, 1);
    for (std::int32_t k = 1; k <= nf_; ++k) {
      const double cp = XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodevapourqualities(k),
                            fluid_type_of(k), fluid_node_index(k));
      raise_nan_wins(r.energy, r.energy_node, std::fabs(target(k) - nodes_.h_new(k)) / cp, k);
    }
    return r;
  }

  StepTimes& times_;
  TwoPhaseProfile profile_;
  TwoPhaseNodes nodes_;
  TwoPhaseLinks links_;
  TwoPhaseThermal thermal_;
  std::int32_t nf_, nl_, nt_;
  TwoPhaseConductors conductors_;
  KeptRows kept_;
  // Geometry of the last accepted step beside the kept state of the work space.
  std::vector<double> diameters0_, lengths0_;
  std::vector<double> scratch_;  // an enthalpy iterate of the residual test
  std::vector<FitStepJump> jumps_;  // an iteration's links at a step of their fit
  bool converged_ = true, halved_ = false, at_minimum_ = false;
  // Steps accepted at DTMIN without convergence, and the end of the first.
  std::int64_t unconverged_steps_ = 0;
  double first_unconverged_ = 0.0;
  std::int32_t nonphysical_node_ = 0;  // of the step's last iteration (0: none)
  UnstartedLink unstarted_;            // of the step's last iteration (FMCALC)
  double f_enthalpy_ = kRelaxationStart, f_pressure_ = kRelaxationStart;
};

// Refusals at the start of the solution: constants the steps read, step
// sizes and an output interval that must be positive and advance the time,
// the values of the fluid nodes and links that break a rule of the model
// data, a start state no fluid can have, and the geometry a node with links
// needs. A closed group of linked nodes without a node of fixed pressure is
// no refusal here: its pressure level comes from the compressibility of its
// nodes, or from the loop-mass row with QTRSOL "YES".
void refuse_unusable_settings(SolutionFrame& frame) {
  std::int32_t number = kFirstFurtherNumber;
  const CcId read[] = {CcId::DTMIN, CcId::DTMAX, CcId::RLCOUR, CcId::MINDP, CcId::MINFLO,
                       CcId::GRAVZ, CcId::PABS,  CcId::TABS,   CcId::STEFAN};
  for (const CcId id : read) frame.check_required({{id, number++}});
  if (FLAGS.NumThermalNodes > 0) frame.check_required({{CcId::DAMPT, number}});
  ++number;
  frame.refuse_not_positive(
      {{CcId::OUTINT, number}, {CcId::DTMIN, number + 1}, {CcId::DTMAX, number + 2}, {CcId::DTIMEI, number + 3}});
  frame.check_clock();
  number += 4;
  refuse_fluid_values_breaking_rules("FGENFI", number + 1);
  vouch_for_fluid_start("FGENFI", number + 2, StartState::kTwoPhase);
  refuse_fluid_node_geometry("FGENFI", number, ZeroLengthLinks::kAllowed);
}

// The constants and the times every call needs, whether or not it steps.
void check_required_constants(SolutionFrame& frame) {
  frame.check_required({{CcId::NLOOP, 1}});
  if (FLAGS.NumThermalNodes > 0) frame.check_required({{CcId::RELXCA, 2}});
  frame.check_required({{CcId::FRLXCA, 3}, {CcId::RELXMA, 4}});
  frame.check_times(5);
  frame.check_outint(6);
}

// The integer work space: the profile's table, filled by the ordering
// (FPNTER), and the links' states; then the test of the real work space
// the ordering sizes.
void order_profile(SolutionFrame& frame, TwoPhaseProfile& profile, TwoPhaseLinks& links) {
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  frame.test_work_space(SolutionFrame::int_shortfall(kTwoPhaseTableColumns * nf + nl), 7);
  profile.table = Mat<std::int32_t>(frame.take_int(kTwoPhaseTableColumns * nf).data(), nf, kTwoPhaseTableColumns);
  links.state = frame.take_int(nl);
  const Mat<std::int32_t>& t = profile.table;
  FPNTER(gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), static_cast<std::int32_t>(nf), gar_thermalnodestatuses.vec(),
         t.column(kDiagonal), t.column(kWidenedFirstColumn), t.column(kLastColumn), t.column(kNodeToRow),
         t.column(kRowToNode), profile.components, t.column(kComponentEnd), t.column(kFirstColumn), profile.length);
  const std::int64_t reals = 5 * nt + 17 * nf + 6 * nl + profile.components + profile.length;
  frame.test_work_space(SolutionFrame::real_shortfall(reals), 8);
}

// What the solution keeps beside the work space: the pressure corrections
// and the links' viscosities and pressure-row terms.
struct TwoPhaseBuffers {
  std::vector<double> corrections, links;
};

// The real work space of the nodes, links, thermal nodes and profile.
void take_real_space(SolutionFrame& frame, TwoPhaseProfile& profile, TwoPhaseNodes& nodes, TwoPhaseLinks& links,
                     TwoPhaseThermal& thermal, TwoPhaseBuffers& buffers) {
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  buffers.corrections.assign(static_cast<std::size_t>(nf), 0.0);
  nodes.dp = Vec<double>(buffers.corrections.data(), nf);
  for (Vec<double>* v :
       {&nodes.rho, &nodes.drho_dh, &nodes.drho_dp, &nodes.rho0, &nodes.drho_dh0, &nodes.drho_dp0, &nodes.p0, &nodes.h0,
        &nodes.t0, &nodes.x0, &nodes.v0, &nodes.a0, &nodes.s0, &nodes.h_new, &nodes.p_new, &nodes.vr, &nodes.rhs})
    *v = frame.take_real(nf);
  for (Vec<double>* v : {&links.c, &links.m, &links.n, &links.o, &links.m0, &links.h0}) *v = frame.take_real(nl);
  buffers.links.assign(4 * static_cast<std::size_t>(nl), 0.0);
  links.mu_f = Vec<double>(buffers.links.data(), nl);
  links.mu_s = Vec<double>(buffers.links.data() + nl, nl);
  links.row_c = Vec<double>(buffers.links.data() + 2 * static_cast<std::size_t>(nl), nl);
  links.row_drop = Vec<double>(buffers.links.data() + 3 * static_cast<std::size_t>(nl), nl);
  for (Vec<double>* v : {&thermal.t0, &thermal.d0, &thermal.gf, &thermal.hf, &thermal.tp}) *v = frame.take_real(nt);
  profile.masses = frame.take_real(profile.components);
  profile.store = frame.take_real(profile.length);
}

// The start: the nodes' densities (FGFIIN) and the links' enthalpies
// (MHXINI), the variables of both networks, the thermal network's node
// copies and its stability criterion.
void start_two_phase_state(const TwoPhaseNodes& nodes) {
  const std::int64_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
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
}

}  // namespace

void FGENFI() {
  SolutionFrame frame(kFgenfiTexts);
  GLOR.DTIMEU = 0.0;
  GLOI.LOOPCT = 0;
  check_required_constants(frame);
  start_fluid_counters();
  keep_fluid_nodes(FLAGS.NumFluidNodes);
  frame.collect_events();
  TwoPhaseProfile profile;
  TwoPhaseLinks links;
  order_profile(frame, profile, links);
  // What only the steps read is refused after the skip test; a skipped
  // solution takes back the OUTINT it defaulted.
  if (frame.skipped()) {
    frame.refuse_not_positive({});
    return;
  }
  refuse_unusable_settings(frame);

  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  TwoPhaseNodes nodes;
  TwoPhaseThermal thermal;
  TwoPhaseBuffers buffers;
  take_real_space(frame, profile, nodes, links, thermal, buffers);
  start_two_phase_state(nodes);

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
