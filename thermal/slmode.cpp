#include "thermal/slmode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "store/pcs_thermal.hpp"
#include "store/pcs_view.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/modal_eigen.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

std::int64_t modal_real_words(std::int64_t nt) {
  const std::int64_t nt3 = 3 * nt * (nt + 1);
  const std::int64_t layout = 2 * nt * nt + 8 * nt + 1;
  return std::max(nt3, layout);
}

namespace {

constexpr SolutionTexts kSlmodeTexts = thermal_solution_texts("SLMODE");

// One entry of a node's chained store as the rows read it.
struct RowEntry {
  PcsSection section;
  std::int32_t conductor;
  std::int32_t neighbour;
};

// Calls f(entry) for every entry of node i (include flag 0: neighbours of
// status "X" or "C" passed over).
template <class F>
void walk_chain(std::int32_t include, std::int32_t node, F&& f) {
  std::int32_t section = 0, cursor = 0, conductor = 0, neighbour = 0;
  LoopGuard guard("S8RCLC");
  for (;;) {
    guard.tick();
    SUNPAK(include, node, gar_thermalnodestatuses.vec(), gar_pcsthermalold.vec(), gar_pcsptrsthermalold.vec(), section,
           cursor, conductor, neighbour);
    if (cursor == 0 || section > 3) break;
    if (neighbour == node) continue;  // a conductor from a node to itself carries no heat
    f(RowEntry{static_cast<PcsSection>(section), conductor, neighbour});
  }
}

class ModalCore {
 public:
  ModalCore(StepTimes& times, Vec<std::int32_t> mode_map, Vec<double> reals)
      : times_(times), map_(mode_map), reals_(reals), nt_(FLAGS.NumThermalNodes) {}

  // S8SLVE: the decomposition, the steps and the warnings.
  void run();

 private:
  void number_modal_nodes();
  void carve_blocks();
  void decompose();
  void represent_decomposed_system();
  void transpose_eigenvectors();
  void size_masks();
  void step_loop();
  void report_warnings() const;
  double abs_temp(std::int32_t j) const {
    return (j > nt_ ? gar_fluidnodetemps(j - nt_) : gar_thermalnodetemps(j)) + GLOR.TABS;
  }
  std::int32_t mode_of(std::int32_t j) const { return j > nt_ ? 0 : map_(j); }
  // The conductance of one entry at the current temperatures (node i).
  double entry_value(const RowEntry& e, double ti_abs) const;
  // S8RCLC for the decomposition: row r of G (stored as its column: G is
  // symmetric), c(r) and F(r).
  void build_row(std::int32_t i, std::int32_t r);
  // S8RCLC at the rebuild: C', F' and the product of the current row G' with
  // the modal temperatures x (held in y0_ during the rebuild).
  void rebuild_row(std::int32_t i, std::int32_t r, double& c_new, double& f_new, double& gx_new);
  void project_forcing();
  void modal_update(double dt);
  void arithmetic_sweeps();
  bool step_time(double max_dt, bool& end);
  void rebuild_forcing(double dt_taken);

  double& g(std::int64_t r, std::int64_t k) { return g_[(k - 1) * n_ + (r - 1)]; }

  StepTimes& times_;
  Vec<std::int32_t> map_;
  Vec<double> reals_;
  std::int32_t nt_;
  std::int64_t n_ = 0;
  double *g_ = nullptr, *c_ = nullptr, *e_ = nullptr, *f_ = nullptr, *y_ = nullptr, *w_ = nullptr, *y0_ = nullptr,
         *t0_ = nullptr, *row_ = nullptr, *scratch_ = nullptr;
  std::vector<double> et_;  // E transposed: row r holds modal node r's component in every mode
  std::vector<std::int32_t> modal_nodes_, arith_nodes_;
  std::vector<std::int32_t> d_mask_, fl_mask_, li_mask_, ra_mask_, db_mask_;
  std::int64_t steps_ = 0;
  LimitRow relxca_{"RELXCA", 0, 4}, dtpmax_{"DTPMAX", 0, 6};
};

double ModalCore::entry_value(const RowEntry& e, double ti_abs) const {
  switch (e.section) {
    case kSectionLinear: return gar_linearcondacts(e.conductor)[0] == 'A' ? gar_linearconds(e.conductor) : 0.0;
    case kSectionRadiative: {
      if (gar_radiativecondacts(e.conductor)[0] != 'A') return 0.0;
      const double tj = abs_temp(e.neighbour);
      return GLOR.STEFAN * gar_radiativeconds(e.conductor) * (ti_abs * ti_abs + tj * tj) * (ti_abs + tj);
    }
    default: return e.conductor > 0 && gar_fluidiccondacts(e.conductor)[0] == 'A' ? gar_fluidicconds(e.conductor) : 0.0;
  }
}

void ModalCore::build_row(std::int32_t i, std::int32_t r) {
  for (std::int64_t k = 1; k <= n_; ++k) g(k, r) = 0.0;
  c_[r - 1] = gar_thermalnodecapacitances(i);
  double f = node_heat_source(i);
  const double ti_abs = abs_temp(i);
  walk_chain(0, i, [&](const RowEntry& e) {
    const double v = entry_value(e, ti_abs);
    g(r, r) += v;
    const std::int32_t mj = mode_of(e.neighbour);
    if (mj != 0 && e.section != kSectionFluidic)
      g(mj, r) -= v;
    else
      f += v * abs_temp(e.neighbour);
  });
  f_[r - 1] = f;  // the nodal forcing until its projection
}

void ModalCore::rebuild_row(std::int32_t i, std::int32_t r, double& c_new, double& f_new, double& gx_new) {
  c_new = gar_thermalnodecapacitances(i);
  f_new = node_heat_source(i);
  const double ti_abs = abs_temp(i);
  const double xr = y0_[r - 1];
  double gx = 0.0;
  walk_chain(0, i, [&](const RowEntry& e) {
    const double v = entry_value(e, ti_abs);
    const std::int32_t mj = mode_of(e.neighbour);
    if (mj != 0 && e.section != kSectionFluidic) {
      gx += v * (xr - y0_[mj - 1]);
    } else {
      gx += v * xr;
      f_new += v * abs_temp(e.neighbour);
    }
  });
  gx_new = gx;
}

// S8PMLT: f := E^T F, F in scratch_: each f_k reads column k of E.
void ModalCore::project_forcing() {
  for (std::int64_t k = 0; k < n_; ++k) {
    const double* col = e_ + k * n_;
    double s = 0.0;
    for (std::int64_t j = 0; j < n_; ++j) s += col[j] * scratch_[j];
    f_[k] = s;
  }
}

// S8CTMP: exact update of every mode, then the modal node temperatures.
void ModalCore::modal_update(double dt) {
  const double* lambda = w_;
  for (std::int64_t k = 0; k < n_; ++k) {
    const double l = lambda[k];
    if (SMINRL(l)) {
      y_[k] += f_[k] * dt;
    } else {
      // -expm1(-l dt) / l keeps the forcing of slow modes to full precision.
      y_[k] = y_[k] * std::exp(-l * dt) + f_[k] * (-std::expm1(-l * dt)) / l;
    }
  }
  const double tabs = GLOR.TABS;
  for (std::int64_t r = 0; r < n_; ++r) {
    const double* row = et_.data() + r * n_;
    double s = 0.0;
    for (std::int64_t k = 0; k < n_; ++k) s += row[k] * y_[k];
    gar_thermalnodetemps(modal_nodes_[static_cast<std::size_t>(r)]) = s - tabs;
  }
}

// S8ARTH: sweeps over the nodes of status "D" that are not modal.
void ModalCore::arithmetic_sweeps() {
  SLOGST2(Vec<std::int32_t>(d_mask_.data(), nt_), Vec<std::int32_t>(fl_mask_.data(), std::ssize(fl_mask_)),
          Vec<std::int32_t>(li_mask_.data(), std::ssize(li_mask_)),
          Vec<std::int32_t>(ra_mask_.data(), std::ssize(ra_mask_)), Vec<std::int32_t>(db_mask_.data(), nt_));
  const SumMasks masks{Vec<std::int32_t>(fl_mask_.data(), std::ssize(fl_mask_)),
                       Vec<std::int32_t>(li_mask_.data(), std::ssize(li_mask_)),
                       Vec<std::int32_t>(ra_mask_.data(), std::ssize(ra_mask_)),
                       Vec<std::int32_t>(db_mask_.data(), nt_)};
  const Vec<double> temps = gar_thermalnodetemps.vec();
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  GLOI.LOOPCT = 0;
  do {
    ++GLOI.LOOPCT;
    double relxcc = 0.0;
    std::int32_t nrlxcc = GLOI.NRLXCC;
    for (const std::int32_t i : arith_nodes_) {
      if (d_mask_[static_cast<std::size_t>(i - 1)] == 0) continue;
      // S8GSUM: the node's sums over the compact store (S1GSUM), the same
      // entries as the chained store's walk in the same section order.
      const double change =
          apply_arithmetic_balance(masks, i, node_heat_source(i), stefan, tabs, temps, "SLMODE", "S8ARTH");
      if (change > relxcc) {
        relxcc = change;
        nrlxcc = i;
      }
    }
    GLOR.RELXCC = relxcc;
    GLOI.NRLXCC = nrlxcc;
  } while (GLOI.LOOPCT <= GLOI.NLOOP && GLOR.RELXCC > GLOR.RELXCA);
}

// S8TIME: true when the step is accepted; end when it reached TIMEND.
bool ModalCore::step_time(double max_dt, bool& end) {
  end = false;
  if (max_dt > GLOR.DTPMAX) {
    if (GLOR.DTIMEU > 1.0001 * GLOR.DTMIN) {
      const double dt = std::min(std::max(0.95 * GLOR.DTIMEU * GLOR.DTPMAX / max_dt, GLOR.DTMIN), GLOR.DTMAX);
      restart_step(dt, gar_thermalnodetemps.vec().tail(1, nt_), Vec<double>(t0_, nt_));
      std::memcpy(y_, y0_, sizeof(double) * static_cast<std::size_t>(n_));
      return false;
    }
    ++dtpmax_.count;
  }
  model_blocks().V20001();
  output_if_due(times_);
  if (GLOR.RELXCC > GLOR.RELXCA) ++relxca_.count;
  if (!(GLOR.TIMEN < GLOR.TIMEND)) {  // also a TIMEND the model made NaN
    end = true;
    return true;
  }
  GLOR.DTIMEU = std::min(std::max(GLOR.DTIMEI, GLOR.DTMIN), GLOR.DTMAX);
  GLOR.TIMEO = GLOR.TIMEN;
  propose_step_end(times_);
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  return true;
}

// S8RHSV: the differences between the current and the decomposed system move
// into the forcing. The capacitance term uses the rate of the step just taken.
void ModalCore::rebuild_forcing(double dt_taken) {
  model_blocks().V10001();
  const double tabs = GLOR.TABS;
  // x into y0_ (free until the next step start), G x into row_: the rows of
  // the symmetric G are its columns.
  for (std::int64_t r = 0; r < n_; ++r) y0_[r] = gar_thermalnodetemps(modal_nodes_[static_cast<std::size_t>(r)]) + tabs;
  for (std::int64_t r = 0; r < n_; ++r) {
    const double* col = g_ + r * n_;
    double sum = 0.0;
    for (std::int64_t k = 0; k < n_; ++k) sum += col[k] * y0_[k];
    row_[r] = sum;
  }
  for (std::int64_t r = 1; r <= n_; ++r) {
    const std::int32_t i = modal_nodes_[static_cast<std::size_t>(r - 1)];
    double c_new = 0.0, f_new = 0.0, gx_new = 0.0;
    rebuild_row(i, static_cast<std::int32_t>(r), c_new, f_new, gx_new);
    // S8LCFM: the differences against the decomposed system.
    const double dc = c_new - c_[r - 1];
    const double dg = gx_new - row_[r - 1];
    // S8CFFN: the forcing that carries them.
    scratch_[r - 1] = f_new - dc * (gar_thermalnodetemps(i) - t0_[i - 1]) / dt_taken - dg;
  }
  project_forcing();
}

void ModalCore::run() {
  model_blocks().V10001();
  number_modal_nodes();
  carve_blocks();
  decompose();
  represent_decomposed_system();
  transpose_eigenvectors();
  size_masks();
  step_loop();
  report_warnings();
}

// S8PTST: the mode map; the nodes of status "D" with a capacitance are modal.
void ModalCore::number_modal_nodes() {
  for (std::int32_t i = 1; i <= nt_; ++i) {
    const bool modal = gar_thermalnodestatuses(i)[0] == 'D' && !SMINRL(gar_thermalnodecapacitances(i));
    if (modal) {
      modal_nodes_.push_back(i);
      map_(i) = static_cast<std::int32_t>(modal_nodes_.size());
    } else {
      map_(i) = 0;
      arith_nodes_.push_back(i);
    }
  }
  n_ = static_cast<std::int64_t>(modal_nodes_.size());
  if (n_ == 0) fatal_message(text_padded("SLMODE: Error copying conductance array to work space", 60), 2, "S8SLVE");
}

// The blocks of the real work space, from its first word: G (n^2), c (n),
// E (n^2), f (n), y (n), W (n^2: G's copy for the decomposition, then the
// eigenvalues in its first n words), and over W's tail once the
// decomposition is done y0 (n), T0 (NT), a row (n) and scratch (n).
void ModalCore::carve_blocks() {
  const std::int64_t n = n_, n2 = n * n;
  double* s = reals_.data();
  g_ = s;
  c_ = s + n2;
  e_ = s + n2 + n;
  f_ = s + 2 * n2 + n;
  y_ = s + 2 * n2 + 2 * n;
  w_ = s + 2 * n2 + 3 * n;
  y0_ = s + 2 * n2 + 4 * n;
  t0_ = s + 2 * n2 + 5 * n;
  row_ = s + 2 * n2 + 5 * n + nt_;
  scratch_ = s + 2 * n2 + 6 * n + nt_ + 1;
}

// The rows of G, c and F at the current temperatures, the eigen
// decomposition, and the modal forcing and coordinates.
void ModalCore::decompose() {
  const std::int64_t n = n_, n2 = n * n;
  for (std::int64_t r = 1; r <= n; ++r)
    build_row(modal_nodes_[static_cast<std::size_t>(r - 1)], static_cast<std::int32_t>(r));
  std::memcpy(w_, g_, sizeof(double) * static_cast<std::size_t>(n2));
  std::int32_t status = 0;  // a failure of the decomposition ends the run
  LEIGEN(Vec<double>(c_, n), static_cast<std::int32_t>(n), Mat<double>(w_, n, n), Mat<double>(e_, n, n), status);
  // W's tail beyond the eigenvalues is free from here on; the scratch behind
  // it takes the nodal forcing for its projection.
  std::memcpy(scratch_, f_, sizeof(double) * static_cast<std::size_t>(n));
  project_forcing();
  // S8CSVL: y := E^T C x.
  const double tabs = GLOR.TABS;
  for (std::int64_t k = 0; k < n; ++k) {
    const double* col = e_ + k * n;
    double sum = 0.0;
    for (std::int64_t r = 0; r < n; ++r)
      sum += c_[r] * (gar_thermalnodetemps(modal_nodes_[static_cast<std::size_t>(r)]) + tabs) * col[r];
    y_[k] = sum;
  }
}

// The system the modes represent: C E diag(lambda) E^T C, which the rotation
// thresholds of the decomposition leave a little apart from G. Differences
// are formed against it, so that the steady state balances the network
// exactly.
void ModalCore::represent_decomposed_system() {
  const std::int64_t n = n_, n2 = n * n;
  std::vector<double> ce(static_cast<std::size_t>(n2));  // (C E) column-major
  for (std::int64_t k = 0; k < n; ++k)
    for (std::int64_t r = 0; r < n; ++r) ce[static_cast<std::size_t>(k * n + r)] = c_[r] * e_[k * n + r];
  for (std::int64_t k = 0; k < n2; ++k) g_[k] = 0.0;
  for (std::int64_t k = 0; k < n; ++k) {
    const double* v = ce.data() + k * n;
    for (std::int64_t j = 0; j < n; ++j) {
      const double a = w_[k] * v[j];
      double* col = g_ + j * n;
      for (std::int64_t i = 0; i < n; ++i) col[i] += a * v[i];
    }
  }
}

// E transposed for the temperature product, which reads E by rows.
void ModalCore::transpose_eigenvectors() {
  const std::int64_t n = n_;
  et_.resize(static_cast<std::size_t>(n * n));
  for (std::int64_t k = 0; k < n; ++k)
    for (std::int64_t r = 0; r < n; ++r) et_[static_cast<std::size_t>(r * n + k)] = e_[k * n + r];
}

// The masks of the arithmetic sweeps, filled by SLOGST2 at every sweep series.
void ModalCore::size_masks() {
  const auto conds = [](std::int32_t count) { return static_cast<std::size_t>(std::max(count, 1)) + 1; };
  d_mask_.assign(static_cast<std::size_t>(nt_) + 1, 0);
  db_mask_.assign(static_cast<std::size_t>(nt_) + 1, 0);
  fl_mask_.assign(conds(FLAGS.NumFluidicConds), 0);
  li_mask_.assign(conds(FLAGS.NumLinearConds), 0);
  ra_mask_.assign(conds(FLAGS.NumRadiativeConds), 0);
}

// S8TMST: the step loop.
void ModalCore::step_loop() {
  const std::int64_t n = n_;
  LoopGuard guard("S8TMST");
  for (bool end = false; !end;) {
    std::memcpy(t0_, gar_thermalnodetemps.data(), sizeof(double) * static_cast<std::size_t>(nt_));
    std::memcpy(y0_, y_, sizeof(double) * static_cast<std::size_t>(n));
    double dt_taken = 0.0;
    for (;;) {
      guard.tick();
      dt_taken = GLOR.DTIMEU;
      modal_update(dt_taken);
      arithmetic_sweeps();
      // SRCOMP: the largest change over all thermal nodes.
      double max_dt = 0.0;
      for (std::int32_t i = 1; i <= nt_; ++i) {
        const double d = std::fabs(gar_thermalnodetemps(i) - t0_[i - 1]);
        if (!(d <= max_dt)) max_dt = d;
      }
      if (step_time(max_dt, end)) break;
    }
    S5CSGM();
    ++steps_;
    rebuild_forcing(dt_taken);
  }
}

// The shares of the RELXCA warning compare with the single-precision 0.1.
void ModalCore::report_warnings() const {
  report_limit_warnings({"SLMODE", "S8SLVE", 60, 0.10000000149011612}, steps_, std::span<const LimitRow>(&relxca_, 1));
  report_limit_warnings({"SLMODE", "S8SLVE", 60, 0.1}, steps_, std::span<const LimitRow>(&dtpmax_, 1));
}

}  // namespace

void SLMODE() {
  SolutionFrame frame(kSlmodeTexts);
  frame.check_times(1);
  frame.check_outint(2);
  frame.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}, {CcId::RELXCA, 5}});
  frame.check_clock();
  frame.collect_events();
  const std::int64_t nt = FLAGS.NumThermalNodes;
  const std::int64_t nt3 = 3 * nt * (nt + 1);
  const std::int64_t reals_needed = modal_real_words(nt);
  frame.test_work_space(
      std::max(SolutionFrame::int_shortfall(nt3 + 1), SolutionFrame::real_shortfall(reals_needed + 1)), 6);
  const Vec<std::int32_t> ints = frame.take_int(nt3);
  const Vec<double> reals = frame.take_real(reals_needed);
  if (frame.skipped()) return;
  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  SolutionFrame::start_services();
  GLOR.DTIMEI = 0.95 * GLOR.CSGMIN;
  GLOR.DTIMEU = GLOR.DTIMEI;
  SolutionFrame::output_at_start();
  frame.interval_first_start(true);
  {
    ModalCore core(frame.times(), ints.tail(1, nt), reals);
    core.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace tna
