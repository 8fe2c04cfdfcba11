// The work arrays of the two-phase solution FGENFI and how its kernels reach
// them. The solution carves them from the dynamic core once per call (integer
// core: the ordering table and one state per link; real core: 17 arrays per
// fluid node, 6 per link, 5 per thermal node, one mass per connected
// component and the profile store) and hands the same views to every kernel.
// The model's own arrays (pressures, enthalpies, temperatures, qualities,
// geometry, flows, conductors) are read and written where they are, in the
// global arrays.
//
// The node matrices (enthalpy rows and pressure rows) share one profile store.
// Rows are numbered by the breadth-first ordering of the fluid nodes; the last
// row of every connected component starts at the component's first row, so
// that the pressure row of a closed loop can be replaced by the conservation
// of the loop's mass.
#pragma once

#include <cstdint>

#include "fluid/skyline.hpp"
#include "runtime/array.hpp"

namespace tna {

// Columns of the two-phase ordering table beyond those of the profile index
// table (skyline.hpp): the widened first column of each row and the last row
// of each component.
inline constexpr std::int32_t kWidenedFirstColumn = 6;
inline constexpr std::int32_t kComponentEnd = 7;
inline constexpr std::int32_t kTwoPhaseTableColumns = 7;

// The ordering and the profile store of the node matrices.
struct TwoPhaseProfile {
  Mat<std::int32_t> table;  // NumFluidNodes rows, kTwoPhaseTableColumns columns
  std::int32_t components = 0;
  std::int32_t length = 0;  // of the profile store
  Vec<double> store;        // the profile matrix; zero between solves
  Vec<double> masses;       // one fluid mass per component

  std::int32_t row_of(std::int32_t node) const { return table(node, kNodeToRow); }
  std::int32_t node_of(std::int32_t row) const { return table(row, kRowToNode); }
  // The diagonal of row r and element (r, c) of the profile store.
  double& diagonal(std::int32_t r) const { return store(table(r, kDiagonal)); }
  double& at(std::int32_t r, std::int32_t c) const {
    return store(static_cast<std::int64_t>(table(r, kDiagonal)) - r + c);
  }
};

// Per fluid node (1 .. NumFluidNodes).
struct TwoPhaseNodes {
  // Density and its derivatives with respect to enthalpy and pressure, at the
  // state of the current iteration.
  Vec<double> rho, drho_dh, drho_dp;
  // The state of the last accepted step.
  Vec<double> rho0, drho_dh0, drho_dp0;
  Vec<double> p0, h0, t0, x0, v0, a0, s0;
  // The iterates: the enthalpies and pressures of the latest iteration.
  Vec<double> h_new, p_new;
  // The pressure corrections of the latest pressure solve (node order):
  // p_new is the model's pressure plus its correction until the iterates are
  // relaxed. A buffer of the solution's own beside the work space.
  Vec<double> dp;
  // The volume change rates of the step (taken when the step's volumes change).
  Vec<double> vr;
  // Right-hand side of the profile solves (row order).
  Vec<double> rhs;
};

// Per mass-flow link (1 .. NumMassFlowLinks): the link law flow =
// C (p(first) - p(second)) + N rho(first) + M rho(second) + O of a momentum
// link, flow = O - C p(second) of an evaporative one, and how its flow is
// found: 1 from the law, -1 from the mass balances of its nodes (pressure drop
// below MINDP), 0 closed.
struct TwoPhaseLinks {
  Vec<double> c, m, n, o;
  Vec<std::int32_t> state;
  // The state of the last accepted step: flow rate and link enthalpy.
  Vec<double> m0, h0;
  // The viscosities of a momentum link's first and second ends as FCMOMK
  // took them for the iteration (buffers of the solution's own beside the
  // work space), with which the iteration finds where a link's friction fit
  // steps between its flow and its next.
  Vec<double> mu_f, mu_s;
  // How a low-pressure-drop link (state -1) enters the pressure rows
  // (weigh_low_drop_links, fluid/two_phase_links.hpp): the conductance of
  // its law at the drop at which it leaves the balance, and the drop its law
  // asks at its flow. Buffers of the solution's own beside the work space.
  Vec<double> row_c, row_drop;
};

// Per thermal node (1 .. NumThermalNodes).
struct TwoPhaseThermal {
  Vec<double> t0;      // temperature of the last accepted step
  Vec<double> d0;      // the predictor's net conductive and radiative heat flow
  Vec<double> gf, hf;  // the fluid sums of the previous sweep
  Vec<double> tp;      // the temperature before the previous sweep's correction
};

// Link types.
inline constexpr std::int32_t kMomentumLink = 1;
inline constexpr std::int32_t kEvaporativeLink = 2;

}  // namespace tna
