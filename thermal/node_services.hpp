// Per-node services of the thermal solutions: the stability time constant
// (S5CSGM with SDGSUM over the chained store), the node copies (SSNCNT), the
// integer masks of conductor activity and node status (SLOGST2), the
// conductance sums and heat flows of one node over the compact store (S4GSUM,
// SCondSumsAbsTempGrT4, SCNDHF) and the extrapolation of iterated values
// (S9EXTR). None keeps state between calls but S5CSGM, which sums over the
// copy of the store the solutions keep between theirs.
//
// Fluid neighbours: an entry whose neighbour index is above NumThermalNodes
// names a fluid node. In every sum it acts as a fixed node at its fluid
// temperature (gar_fluidnodetemps): its neighbour mask counts as true and its
// fourth power is formed from that temperature; it is never looked up in an
// array that covers thermal nodes only.
//
// Argument lists keep the documented order of what is read; counts and store
// lengths that the views carry, and words that are never read, are left out.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Thresholds shared by the numerical routines.
inline constexpr double kNoLimit = 1.0e10;       // a step limit at or above it does not apply
inline constexpr double kInfiniteRate = 1.0e20;  // an infinite correction or rate
inline constexpr double kTemperatureLimit = 1.0e10;

// (t)^3 and (t)^4 of an absolute temperature, formed the one way every
// service uses.
struct Powers {
  double cube;
  double fourth;
};
inline Powers absolute_powers(double t_abs) {
  const double sq = t_abs * t_abs;
  return {sq * t_abs, sq * sq};
}

// CSGMIN := 1.0E38, then the smallest C / SDGSUM over the nodes of status "D"
// with |C| not below 1.0E-37 and |sum| not below 1.0E-37; NCSGMN its node
// (first of equal values). Reads the global arrays at the current temperatures.
// The sums are taken over the solutions' kept copy of the compact store
// (the same terms in the same order as the chained walk of SDGSUM), over the
// chained store itself while a core holds that copy or when a node has a
// status other than "D", "B", "X" or "C".
void S5CSGM();

// Linearised conductance sum of thermal node `node` over its chained store at
// the temperatures passed (neighbours of status "X" or "C" skipped).
double SDGSUM(std::int32_t node, Vec<double> temps);

// Applies the node-copy list at the tail of the chained store: every
// destination takes its group's source temperature. A list that leaves the
// store or names a node outside 1 .. temps.size() ends the run through
// ERROR("SSNCNT").
void SSNCNT(std::int32_t len_pcs_thermal_old, std::int32_t len_node_copy_list, std::int32_t num_thermal_nodes,
            Vec<std::int32_t> chained, Vec<double> temps);

// The five masks (1 true, 0 false) from the global letters: node status "D";
// fluidic, linear and radiative activity "A"; node status "D" or "B".
void SLOGST2(Vec<std::int32_t> node_d, Vec<std::int32_t> fluidic, Vec<std::int32_t> linear, Vec<std::int32_t> radiative,
             Vec<std::int32_t> node_db);

// Linearised sums of node i over the compact store (radiative, linear, then
// fluidic): sum G and sum G*Tj (relative temperatures). Conductor values from
// the global arrays; masks per conductor and per neighbour (thermal nodes).
void S4GSUM(Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask, Vec<std::int32_t> radiative_mask,
            Vec<std::int32_t> neighbour_mask, std::int32_t node, double stefan, Vec<double> temps, double tabs,
            double& sum_g, double& sum_gt);

// Sums of node i in absolute temperature (linear, radiative, then fluidic):
// A = sum GL + GF, B = sum G (Tj + TABS), R = STEFAN sum GR, R4 = STEFAN sum
// GR Xj, X the fourth powers of (T + TABS) per thermal node.
void SCondSumsAbsTempGrT4(Vec<std::int32_t> fluidic_mask, Vec<std::int32_t> linear_mask,
                          Vec<std::int32_t> radiative_mask, Vec<std::int32_t> neighbour_mask, std::int32_t node,
                          double stefan, Vec<double> temps, Vec<double> fourth_powers, double tabs, double& a,
                          double& b, double& r, double& r4);

// Heat flows into thermal node i (radiative, linear, then fluidic) from the
// activity letters and the global temperatures; thermal neighbours of status
// "X" are skipped.
void SCNDHF(std::int32_t node, double stefan, double tabs, double& fluidic_flow, double& linear_flow,
            double& radiative_flow);

// The extrapolation of one value of S9EXTR from its two saves: with the latest
// change f = t - s2 beyond the threshold and the previous change e = s2 - s1 at
// least 1.0E-37 (signed: a falling sequence is never extrapolated), t moves
// 10 f ahead when f / e >= 1, else to the Aitken value when the two changes
// have one sign and it lies within 10 |f| of t (else 10 f ahead).
inline void extrapolate_value(double& t, double s1, double s2, double threshold) {
  const double f = t - s2;
  if (!(f > threshold || -f > threshold)) return;
  const double e = s2 - s1;
  if (!(e >= 1.0e-37)) return;
  if (f / e >= 1.0) {
    t = t + 10.0 * f;
  } else if (e * f > 0.0) {
    const double aitken = (t * s1 - s2 * s2) / (s1 + t - 2.0 * s2);
    const double dist = aitken - t;
    t = 10.0 * (f < 0.0 ? -f : f) > (dist < 0.0 ? -dist : dist) ? aitken : t + 10.0 * f;
  }
}

// Saves or extrapolates the n iterated values (period p, offset q, pass m).
void S9EXTR(std::int32_t p, std::int32_t q, std::int64_t pass, std::int64_t n, double threshold, Vec<double> save1,
            Vec<double> save2, Vec<double> values);

}  // namespace tna
