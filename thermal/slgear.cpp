#include "thermal/slgear.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "thermal/dense_crout.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/kept_state.hpp"
#include "thermal/method_sums.hpp"
#include "thermal/node_services.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

namespace {

constexpr int kHistory = 8;
constexpr double kGrowthCap[7] = {0.0, 10.0, 2.6, 1.9, 1.5, 1.2, 1.05};
constexpr std::int64_t kAttemptLimit = 2000000001LL;

constexpr SolutionTexts kSlgearTexts = thermal_solution_texts("SLGEAR");
constexpr SolutionTexts kSlgrdjTexts = thermal_solution_texts("SLGRDJ");

// The per-node arrays of the core, kept between calls.
struct GearArrays {
  KeptArray<std::int32_t> row_of, solved;
  KeptArray<double> column;
  // The fourth powers of the absolute temperatures, thermal nodes then fluid
  // nodes, formed once per pass of the diagonal corrector.
  KeptArray<double> fourth;
  // The statuses and activity letters the entry copy was last folded under
  // (taken when a call first folds it) and the masks made from them.
  KeptArray<char> letters;
  KeptArray<std::int32_t> on_node, on_linear, on_radiative, on_fluidic;
};

class GearCore {
 public:
  GearCore(bool full, StepTimes& times, std::int64_t base, Vec<double> blocks)
      : full_(full), name_(full ? "SLGEAR" : "SLGRDJ"), times_(times), nt_(FLAGS.NumThermalNodes), base_(base) {
    for (int c = 1; c <= kHistory; ++c) h_[c] = blocks.tail(static_cast<std::int64_t>(c) * nt_ + 1, nt_);
    y_ = blocks.tail(9 * static_cast<std::int64_t>(nt_) + 1, nt_);
    vec_ = blocks.tail(10 * static_cast<std::int64_t>(nt_) + 1, nt_);
    scale_ = blocks.tail(11 * static_cast<std::int64_t>(nt_) + 1, nt_);
    // Written before they are read: row_of_ and solved_ whenever the solved
    // nodes are collected, column_ by the factorisation, the masks with the letters.
    const auto n = static_cast<std::size_t>(nt_) + 1;
    row_of_ = arrays_->row_of.take(n);
    solved_ = arrays_->solved.take(n);
    column_ = arrays_->column.take(n);
    entries_.build();
  }

  void run();

 private:
  // History slot s - j (cyclic, 1 .. 8).
  int slot(int j) const { return ((s_ - j - 1) % kHistory + kHistory) % kHistory + 1; }
  double t_at(int j) const { return t_[slot(j)]; }
  Vec<double> h_at(int j) const { return h_[slot(j)]; }
  double near_end() const { return GLOR.TIMEND - 1.0e-4 * interval_; }

  void collect_solved();
  void refresh_entries();
  void predict();
  bool correct();  // converged
  void leading_terms();
  // Kept out of line: inlined into the step loop its sums ended up in memory.
  // The diagonal corrector (kRow false) assembles no row.
  template <bool kRow>
  [[gnu::noinline]] void assemble_row(std::int32_t i, double* row, double& residual, double& diagonal);
  void form_fourth_powers();
  bool apply_corrections();  // converged; the NLOOP test ends the run
  bool restart_below_absolute_zero();
  void check(bool converged);
  void reject(double proposed);
  void accept();
  void select_order();
  void output_by_interpolation();
  void restore_accepted();

  bool full_;
  std::string name_;
  StepTimes& times_;
  std::int32_t nt_;
  std::int64_t base_;
  Vec<double> h_[kHistory + 1];
  Vec<double> y_, vec_, scale_;
  double t_[kHistory + 1] = {};
  double beta_[kHistory] = {};
  double g_ = 0.0;
  int s_ = 1, k_ = 1, c_ = 0;
  bool started_ = false, stop_ = false, accepted_any_ = false, outputs_done_ = false;
  double t_start_ = 0.0, interval_ = 0.0;
  KeptLease<GearArrays> arrays_{kept_for<GearCore, GearArrays>()};
  std::int32_t* row_of_;  // node -> solved index (0: not solved)
  std::int32_t* solved_;  // solved index -> node
  std::size_t solved_count_ = 0;
  double* column_;  // scratch of the factorisation
  // The solved nodes in index order.
  std::span<const std::int32_t> solved() const { return {solved_, solved_count_}; }
  // The store's entries taking part (neighbour not of status "X" or "C",
  // conductor active), folded again when a status or an activity letter
  // changed since the letters were taken, or someone else folded the copy.
  KeptLease<ThermalStoreKeep> store_{kept_thermal_store()};
  EntryCopy& entries_ = store_->entries;
  bool letters_taken_ = false;
  std::uint64_t fold_seen_ = 0;
};

void GearCore::collect_solved() {
  solved_count_ = 0;
  for (std::int32_t i = 1; i <= nt_; ++i) {
    if (gar_thermalnodestatuses(i)[0] == 'D') {
      solved_[solved_count_++] = i;
      row_of_[i] = static_cast<std::int32_t>(solved_count_);
    } else {
      row_of_[i] = 0;
    }
  }
}

void GearCore::refresh_entries() {
  const TextArray* arrays[4] = {&gar_thermalnodestatuses, &gar_linearcondacts, &gar_radiativecondacts,
                                &gar_fluidiccondacts};
  std::size_t total = 0;
  for (const TextArray* a : arrays) total += static_cast<std::size_t>(a->size() * a->elem_len());
  GearArrays& k = *arrays_;
  bool same = letters_taken_ && k.letters.size() == total && entries_.fold_count() == fold_seen_;
  if (same) {
    std::size_t at = 0;
    for (const TextArray* a : arrays) {
      const auto n = static_cast<std::size_t>(a->size() * a->elem_len());
      if (n > 0 && std::memcmp(k.letters.data() + at, a->data(), n) != 0) same = false;
      at += n;
    }
  }
  if (!same) {
    char* letters = k.letters.take(total);
    std::size_t at = 0;
    for (const TextArray* a : arrays) {
      const auto n = static_cast<std::size_t>(a->size() * a->elem_len());
      if (n > 0) std::memcpy(letters + at, a->data(), n);
      at += n;
    }
    auto mask = [](KeptArray<std::int32_t>& on, const TextArray& from, auto take_part) {
      std::int32_t* m = on.take(static_cast<std::size_t>(std::max<std::int64_t>(from.size(), 1)));
      m[0] = 0;
      for (std::int64_t j = 1; j <= from.size(); ++j) m[j - 1] = take_part(from(j)[0]) ? 1 : 0;
      return on.vec();
    };
    const auto active = [](char c) { return c == 'A'; };
    const Vec<std::int32_t> node_on =
        mask(k.on_node, gar_thermalnodestatuses, [](char c) { return c != 'X' && c != 'C'; });
    const Vec<std::int32_t> lin = mask(k.on_linear, gar_linearcondacts, active);
    const Vec<std::int32_t> rad = mask(k.on_radiative, gar_radiativecondacts, active);
    const Vec<std::int32_t> flu = mask(k.on_fluidic, gar_fluidiccondacts, active);
    entries_.fold(lin, rad, flu, node_on);
    letters_taken_ = true;
    fold_seen_ = entries_.fold_count();
  }
  entries_.refresh_values();
}

// S5PRED: the Newton-form extrapolation of the history polynomial to TIMEN.
// The coefficients are formed up to order k + 1: the history update of a
// selection step needs the one beyond the order in use.
void GearCore::predict() {
  beta_[0] = 1.0;
  if (!started_) {
    started_ = true;
    return;
  }
  if (!accepted_any_) return;  // a retried first step starts from the start temperatures again
  const int top = std::min(k_ + 1, kHistory - 1);
  for (int i = 1; i <= top; ++i) {
    const double den = GLOR.TIMEO - t_at(i);
    const double b = beta_[i - 1] * (GLOR.TIMEN - t_at(i - 1)) / den;
    beta_[i] = std::isfinite(b) ? b : 0.0;
  }
  collect_solved();
  const Vec<double> temps = gar_thermalnodetemps.vec();
  for (int i = 1; i <= k_; ++i) {
    const Vec<double> h = h_at(i);
    const double b = beta_[i];
    for (const std::int32_t n : solved()) temps(n) += b * h(n);
  }
}

// S6JINT: G and the history term Y of the backward-differentiation
// derivative.
// S5JINT: the same for the full corrector, whose space test follows in correct().
void GearCore::leading_terms() {
  double f = 0.0;
  for (const std::int32_t n : solved()) y_(n) = 0.0;
  for (int j = k_; j >= 1; --j) {
    f += 1.0 / (GLOR.TIMEN - t_at(j - 1));
    const Vec<double> h = h_at(j - 1);
    const double w = beta_[j - 1] * f;
    for (const std::int32_t n : solved()) y_(n) += w * h(n);
  }
  g_ = f;
  for (const std::int32_t n : solved()) y_(n) /= g_;
}

// S5JROW: one node's row of J = -dr/dT (by solved index; row may be null for
// the diagonal corrector), its residual and its diagonal, over the entries
// taking part in the store's order: linear, radiative, then fluidic.
template <bool kRow>
void GearCore::assemble_row(std::int32_t i, double* row, double& residual, double& diagonal) {
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const double* temps = gar_thermalnodetemps.data();
  const double* tf = gar_fluidnodetemps.data();
  const double ci = gar_thermalnodecapacitances(i);
  const double ti = temps[i - 1] + tabs;
  const double ti3 = ti * ti * ti;
  double diag = g_ * ci;
  double r = node_heat_source(i) + g_ * ci * (y_(i) - ti);
  // Sums in locals that nothing else can reach: a store into the row must
  // not make the compiler keep them in memory.
  double sg = 0.0, sgt = 0.0, sr = 0.0, sr4 = 0.0;
  const std::int32_t nt = nt_;
  const std::int32_t* row_of = row_of_;
  const std::int32_t* nb = entries_.neighbour();
  const double* value = entries_.value();
  const auto temperature = [nt, temps, tf](std::int32_t j0) { return j0 < nt ? temps[j0] : tf[j0 - nt]; };
  const auto column = [nt, row_of](std::int32_t j0) { return j0 >= nt ? 0 : row_of[j0 + 1]; };
  // A linear or fluidic entry to neighbour j0 with conductance g.
  const auto conductive = [&](std::int32_t j0, double g) {
    if constexpr (kRow) {
      const std::int32_t col = column(j0);
      if (col != 0) row[col - 1] -= g;
    }
    diag += g;
    sg += g;
    sgt += g * (temperature(j0) + tabs);
  };
  for (std::int64_t e = entries_.begin(i, EntryCopy::kLinear), end = entries_.end(i, EntryCopy::kLinear); e < end; ++e)
    conductive(nb[e], value[e]);
  const double* fourth = arrays_->fourth.data();  // formed for this pass (diagonal corrector)
  for (std::int64_t e = entries_.begin(i, EntryCopy::kRadiative), end = entries_.end(i, EntryCopy::kRadiative); e < end;
       ++e) {
    const std::int32_t j0 = nb[e];
    const double sgr = stefan * value[e];
    if constexpr (kRow) {
      const double tj = temperature(j0) + tabs;
      const double tj2 = tj * tj;
      const std::int32_t col = column(j0);
      if (col != 0) row[col - 1] -= 4.0 * sgr * tj2 * tj;
      diag += 4.0 * sgr * ti3;
      sr += sgr;
      sr4 += sgr * (tj2 * tj2);
    } else {
      diag += 4.0 * sgr * ti3;
      sr += sgr;
      sr4 += sgr * fourth[j0];
    }
  }
  const double* gf = gar_fluidicconds.data();
  const std::int32_t* conductor = entries_.conductor();
  for (std::int64_t e = entries_.begin(i, EntryCopy::kFluidic), end = entries_.end(i, EntryCopy::kFluidic); e < end;
       ++e)
    conductive(nb[e], gf[conductor[e] - 1]);
  residual = r + sgt - sg * ti + sr4 - sr * (ti * ti3);
  diagonal = diag;
}

void GearCore::form_fourth_powers() {
  const double tabs = GLOR.TABS;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  double* fourth = arrays_->fourth.take(static_cast<std::size_t>(nt_) + static_cast<std::size_t>(std::max(nf, 0)));
  const auto form = [tabs](double t) {
    const double ta = t + tabs;
    const double sq = ta * ta;
    return sq * sq;
  };
  const double* temps = gar_thermalnodetemps.data();
  for (std::int32_t k = 0; k < nt_; ++k) fourth[k] = form(temps[k]);
  const double* tf = gar_fluidnodetemps.data();
  for (std::int32_t k = 0; k < nf; ++k) fourth[nt_ + k] = form(tf[k]);
}

// S5CONV: apply the corrections and test them.
// S6CONV: the same by node index (the diagonal corrector).
bool GearCore::apply_corrections() {
  GLOR.RELXCC = 0.0;
  for (std::size_t r = 0; r < solved_count_; ++r) {
    const std::int32_t i = solved_[r];
    const double x = full_ ? vec_(static_cast<std::int64_t>(r) + 1) : vec_(i);
    gar_thermalnodetemps(i) += x;
    if (std::fabs(x) > GLOR.RELXCC || x != x) {
      GLOR.RELXCC = std::fabs(x);
      GLOI.NRLXCC = i;
    }
  }
  if (GLOR.RELXCC <= GLOR.RELXCA) return true;
  if (GLOI.LOOPCT >= GLOI.NLOOP)
    fatal_message(text_padded(name_ + ": Failed to converge within NLOOP iterations", 50), 1,
                  full_ ? "S5CONV" : "S6CONV");
  return false;
}

// S5CORR: the corrector passes of one attempt, the full Newton corrector.
// S6CORR: the diagonal corrector when full_ is off, which gives up when its
// corrections grow.
bool GearCore::correct() {
  double previous = 1.0e11;
  for (std::int32_t pass = 1;; ++pass) {
    GLOI.LOOPCT = pass;
    model_blocks().V10001();
    collect_solved();
    refresh_entries();
    const auto nd = static_cast<std::int64_t>(solved_count_);
    leading_terms();
    if (full_) {
      // S5JINT: the space test of the Jacobian area.
      const std::int64_t available = static_cast<std::int64_t>(FLAGS.LenDynamicCore) - base_ + 1;
      if (available < 13 * static_cast<std::int64_t>(nt_) + nd * (nd - 1))
        fatal_message(text_padded("SLGEAR: Insufficient double precision work space@Increase DYSTOR on $EXECUTION "
                                  "record, see User Manual description of $EXECUTION block",
                                  135),
                      1, "S5JINT");
      // S5JCLC: the rows of the solved nodes, packed to the solved columns.
      const Vec<double> area = nd > 0 ? core_real(base_ + 12 * static_cast<std::int64_t>(nt_), nd * nd) : Vec<double>();
      for (std::int64_t r = 1; r <= nd; ++r) {
        double* row = area.data() + (r - 1) * nd;
        std::fill(row, row + nd, 0.0);
        double residual = 0.0, diagonal = 0.0;
        const std::int32_t i = solved_[static_cast<std::size_t>(r - 1)];
        assemble_row<true>(i, row, residual, diagonal);
        row[r - 1] += diagonal;
        vec_(r) = residual;
      }
      std::int32_t zero_pivot = 0;
      S5FACT(static_cast<std::int32_t>(nd), area, Vec<double>(column_, std::max<std::int64_t>(nd, 1)), zero_pivot);
      if (zero_pivot != 0)
        node_fatal_message("SLGEAR: Zero pivot in the corrector matrix at@",
                           solved_[static_cast<std::size_t>(zero_pivot - 1)], 2, "S5FACT");
      S5MATS(static_cast<std::int32_t>(nd), area, vec_);
      if (apply_corrections()) return true;
    } else {
      // S6JCLC: the diagonal and the residual of every solved node; the
      // point-Jacobi correction. The temperatures stay until every row is
      // formed: each node's fourth power is formed once for all its
      // neighbours' rows.
      for (std::int32_t i = 1; i <= nt_; ++i) vec_(i) = 0.0;
      form_fourth_powers();
      for (const std::int32_t i : solved()) {
        double residual = 0.0, diagonal = 0.0;
        assemble_row<false>(i, nullptr, residual, diagonal);
        if (!(std::fabs(diagonal) >= 1.0e-300))
          node_fatal_message("SLGRDJ: Zero diagonal in the corrector at@", i, 2, "S6JCLC");
        vec_(i) = residual / diagonal;
      }
      if (apply_corrections()) return true;
      if (GLOR.RELXCC > previous) return false;
      previous = GLOR.RELXCC;
    }
  }
}

void GearCore::restore_accepted() {
  const Vec<double> temps = gar_thermalnodetemps.vec();
  const Vec<double> h = h_at(0);
  const double tabs = GLOR.TABS;
  for (std::int32_t i = 1; i <= nt_; ++i) temps(i) = h(i) - tabs;
}

// S5TSET.
void GearCore::reject(double proposed) {
  if (!(GLOR.DTIMEU > 1.0001 * GLOR.DTMIN)) {
    stop_ = true;
    fatal_message(text_padded("SLGEAR: Required timestep is less than DTMIN", 45), 1, "S5TSET");
  }
  stop_ = false;
  const double dt = proposed == proposed ? std::max(proposed, GLOR.DTMIN) : GLOR.DTMIN;
  GLOR.TIMEN = std::min(GLOR.TIMEO + dt, GLOR.TIMEND);
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, dt);
  GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  restore_accepted();
}

// A corrector converged with a node at or below absolute zero has found the
// negative root of the node's radiative balance (the predictor extrapolated
// the fall of a node without capacitance that dropped to its balance at once
// to below absolute zero): such nodes start again from their last accepted
// temperatures, from which the corrector finds the positive root. True when
// a node was moved.
bool GearCore::restart_below_absolute_zero() {
  const double tabs = GLOR.TABS;
  const Vec<double> temps = gar_thermalnodetemps.vec();
  const Vec<double> last = h_at(0);
  bool moved = false;
  for (const std::int32_t n : solved()) {
    if (!(temps(n) + tabs <= 0.0) || !(last(n) > 0.0)) continue;
    temps(n) = last(n) - tabs;
    moved = true;
  }
  return moved;
}

// S5CHCK.
void GearCore::check(bool converged) {
  if (converged && restart_below_absolute_zero()) {
    converged = correct();
    // Started again, a corrector that still converges below absolute zero
    // does not vouch for its step: the step is tried again at half its length.
    if (converged && restart_below_absolute_zero()) {
      reject(0.5 * GLOR.DTIMEU);
      return;
    }
  }
  if (converged) {
    double err = 0.0;
    for (std::size_t r = 0; r < solved_count_; ++r) {
      const std::int32_t i = solved_[r];
      const double x = full_ ? vec_(static_cast<std::int64_t>(r) + 1) : vec_(i);
      const double e = std::fabs(x) / scale_(i);
      if (!(e <= err)) err = e;
    }
    err = err / ((GLOR.TIMEN - t_at(k_)) * g_);
    if (err <= 10.0 * GLOR.RELXCA) {
      model_blocks().V20001();
      accept();
      stop_ = false;
      return;
    }
    reject(GLOR.DTIMEU * (GLOR.RELXCA / err) / (k_ + 1));
    return;
  }
  reject(0.9 * GLOR.DTIMEU * GLOR.RELXCA / GLOR.RELXCC);
}

// S5OUTP: one output at the next output time, interpolated in the history.
void GearCore::output_by_interpolation() {
  const double no = times_.next_output;
  const Vec<double> temps = gar_thermalnodetemps.vec();
  double l = 1.0;
  for (int i = 1; i <= k_; ++i) {
    l *= (no - t_at(i - 1)) / (t_at(0) - t_at(i));
    const Vec<double> h = h_at(i);
    for (const std::int32_t n : solved()) temps(n) += l * h(n);
  }
  const double timen = GLOR.TIMEN;
  GLOR.TIMEN = no;
  model_blocks().V10001();
  refresh_entries();  // S5CSGM over the copy, folded under the letters as they are now
  S5CSGM(entries_);
  model_blocks().OUTPUT();
  if (no < near_end()) {
    next_output_after(times_, no);
  } else {
    outputs_done_ = true;
  }
  GLOR.TIMEN = timen;
  restore_accepted();
}

// S5ORDR.
void GearCore::select_order() {
  const double tn = GLOR.TIMEN;
  int best = k_;
  double best_r = 0.0;
  const int top = std::min(k_ + 1, 6);
  for (int q = 1; q <= top; ++q) {
    double eq = 0.0;
    const Vec<double> h = h_at(q + 1);
    for (const std::int32_t n : solved()) {
      const double v = std::fabs(h(n)) / scale_(n);
      if (!(v <= eq)) eq = v;
    }
    double sq = 0.0;
    for (int m = 1; m <= q; ++m) sq += 1.0 / (tn - t_at(m));
    const double err = eq / ((tn - t_at(q + 1)) * sq);
    double r = kGrowthCap[q];
    if (!SMINRL(err)) {
      const double p = std::pow(GLOR.RELXCA / err, 1.0 / (q + 1));
      r = p == p ? std::min(p, kGrowthCap[q]) : kGrowthCap[q];
    }
    if (r > best_r) {
      best_r = r;
      best = q;
    }
  }
  k_ = best;
  if (std::fabs(best_r - 1.0) <= 0.1 && std::fabs(best_r - kGrowthCap[k_]) >= 1.0e-37) return;
  GLOR.DTIMEU = best_r * GLOR.DTIMEU;
  if (GLOR.DTIMEU > GLOR.DTMAX)
    GLOR.DTIMEU = GLOR.DTMAX;
  else if (GLOR.DTIMEU < GLOR.DTMIN)
    GLOR.DTIMEU = GLOR.DTMIN;
}

// S5STUP: the accepted step.
void GearCore::accept() {
  accepted_any_ = true;
  collect_solved();
  // S5STAK: the history moves on one slot and takes the new differences.
  s_ = s_ % kHistory + 1;
  t_[s_] = GLOR.TIMEN;
  const double tabs = GLOR.TABS;
  {
    const Vec<double> h = h_at(0);
    for (std::int32_t i = 1; i <= nt_; ++i) h(i) = gar_thermalnodetemps(i) + tabs;
  }
  const int top = c_ > k_ ? std::min(k_ + 2, kHistory - 1) : k_ + 1;
  for (int j = 1; j <= top; ++j) {
    const Vec<double> newer = h_at(j - 1);
    const Vec<double> col = h_at(j);
    const double b = beta_[j - 1];
    for (const std::int32_t n : solved()) col(n) = newer(n) - b * col(n);
  }
  const double tol = 1.0e-4 * interval_;
  while (!outputs_done_ && times_.next_output <= GLOR.TIMEN + tol) output_by_interpolation();
  for (std::int32_t i = 1; i <= nt_; ++i) {
    const double x = gar_thermalnodetemps(i) + tabs;
    if (x > scale_(i) || scale_(i) != scale_(i)) scale_(i) = x;
  }
  if (c_ > k_) {
    select_order();
    c_ = 0;
  } else {
    ++c_;
  }
  GLOR.TIMEO = GLOR.TIMEN;
  const double end = GLOR.TIMEO + 2.0 * GLOR.DTIMEU;
  GLOR.TIMEN = end == end ? std::min(end, GLOR.TIMEND) : GLOR.TIMEND;
  LEVTIM(times_.events, "TIMESTEP", times_.event_count, GLOR.TIMEO, GLOR.TIMEN);
  if (GLOR.TIMEN > GLOR.TIMEO + GLOR.DTIMEU) GLOR.TIMEN = (GLOR.TIMEN + GLOR.TIMEO) / 2.0;
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, GLOR.DTIMEU);
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
  GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
}

// S5SLVE: the step attempts of SLGEAR.
// S6SLVE: the same for SLGRDJ.
void GearCore::run() {
  t_start_ = GLOR.TIMEO;
  interval_ = GLOR.TIMEND - GLOR.TIMEO;
  const double tabs = GLOR.TABS;
  for (int c = 1; c <= kHistory; ++c)
    for (std::int32_t i = 1; i <= nt_; ++i) h_[c](i) = c == 1 ? gar_thermalnodetemps(i) + tabs : 0.0;
  for (std::int32_t i = 1; i <= nt_; ++i) scale_(i) = 1.0;
  for (int c = 1; c <= kHistory; ++c) t_[c] = 0.0;
  t_[1] = GLOR.TIMEO;
  s_ = 1;
  k_ = 1;
  c_ = 0;
  for (std::int64_t attempt = 1;; ++attempt) {
    if (attempt > kAttemptLimit)
      fatal_message(text_padded(name_ + ": Maximum number of timesteps exceeded", 50), 1, full_ ? "S5SLVE" : "S6SLVE");
    predict();
    const bool converged = correct();
    check(converged);
    if (stop_ || !(GLOR.TIMEO < near_end())) break;  // also a TIMEND the model made NaN
  }
}

void gear_solution(bool full) {
  SolutionFrame frame(full ? kSlgearTexts : kSlgrdjTexts);
  frame.check_times(1);
  frame.check_outint(2);
  frame.check_required({{CcId::NLOOP, 3}, {CcId::RELXCA, 4}});
  frame.check_clock();
  frame.collect_events();
  const std::int64_t nt = FLAGS.NumThermalNodes;
  frame.test_work_space(std::max(SolutionFrame::int_shortfall(0), SolutionFrame::real_shortfall(13 * nt)), 5);
  const std::int64_t base = FLAGS.NextFreeRealCore;
  const Vec<double> blocks = frame.take_real(12 * nt + 1);
  if (frame.skipped()) return;
  GLOR.TIMEN = GLOR.TIMEO;
  GLOR.TIMEM = GLOR.TIMEO;
  SolutionFrame::start_services();
  GLOR.DTIMEU = GLOR.CSGMIN;
  SolutionFrame::output_at_start();
  frame.interval_first_start(true);
  {
    GearCore core(full, frame.times(), base, blocks);
    core.run();
  }
  SolutionFrame::finish_times();
}

}  // namespace

void SLGEAR() { gear_solution(true); }
void SLGRDJ() { gear_solution(false); }

}  // namespace tna
