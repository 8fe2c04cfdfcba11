// The hydraulic solution's work space for tests that call FLHYSL directly:
// the loaded model's profile (FPNTRS) and every list the passes read, held
// in vectors and all zero. Built once the model is loaded; not copied (the
// views point into the vectors).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fluid/hydraulics.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna::testing {

class TestHydraulicWork {
 public:
  TestHydraulicWork() = default;
  TestHydraulicWork(const TestHydraulicWork&) = delete;
  TestHydraulicWork& operator=(const TestHydraulicWork&) = delete;

  void build() {
    const std::int32_t nf = FLAGS.NumFluidNodes, nl = std::max(FLAGS.NumMassFlowLinks, 1);
    table_.assign(static_cast<std::size_t>(nf) * kProfileTableColumns, 0);
    const Mat<std::int32_t> t(table_.data(), nf, kProfileTableColumns);
    std::int32_t length = 0;
    FPNTRS(nf, t.column(kDiagonal), t.column(kNodeToRow), t.column(kRowToNode), t.column(kFirstColumn),
           t.column(kLastColumn), length, gar_pcsfluid.vec(), gar_pcsptrsfluid.vec(), gar_thermalnodestatuses.vec());
    matrix_.assign(static_cast<std::size_t>(length), 0.0);
    for (auto* v : {&pnew_, &rhs_, &rho_, &mu_, &rates_, &scales_, &balances_, &allowances_, &start_p_, &best_p_})
      v->assign(static_cast<std::size_t>(nf), 0.0);
    for (auto* v : {&o_, &t_, &newton_, &start_m_, &best_m_}) v->assign(static_cast<std::size_t>(nl), 0.0);
    states_.assign(static_cast<std::size_t>(nl), 0);
    marks_.assign(static_cast<std::size_t>(nf), 0);
    queue_.assign(static_cast<std::size_t>(nf), 0);
    work_ = {view(matrix_),  view(pnew_),   view(o_),      view(t_),           view(rhs_),
             view(states_),  view(rho_),    view(mu_),     view(rates_),       t,
             view(newton_),  view(scales_), view(balances_), view(allowances_), view(marks_),
             view(queue_),   view(start_p_), view(start_m_), view(best_p_), view(best_m_)};
  }

  const HydraulicWork& work() const { return work_; }
  // Link l's pressure-matrix conductance and state at the last pass.
  double conductance(std::int32_t l) const { return t_[static_cast<std::size_t>(l - 1)]; }
  std::int32_t state(std::int32_t l) const { return states_[static_cast<std::size_t>(l - 1)]; }

 private:
  template <class T>
  static Vec<T> view(std::vector<T>& v) {
    return Vec<T>(v.data(), static_cast<std::int64_t>(v.size()));
  }

  std::vector<std::int32_t> table_, states_, marks_, queue_;
  std::vector<double> matrix_, pnew_, rhs_, rho_, mu_, rates_, o_, t_, newton_, scales_, balances_, allowances_,
      start_p_, start_m_, best_p_, best_m_;
  HydraulicWork work_;
};

}  // namespace tna::testing
