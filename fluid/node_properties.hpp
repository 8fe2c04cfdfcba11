// Per-node and per-link quantities that the fluid solutions refresh before a
// fluid temperature step and then hold: the specific enthalpy of every fluid
// node (SNFE), working arrays of specific heat and density (SCPRHO), the link
// conductances from those specific heats (SGMCIM) and the Courant-type time
// limit DTCOUR of the network (SGCOIM implicit, SGCOUR explicit).
//
// Fluid arrays are indexed by fluid-node position (1..nf); every property
// call gets the node's internal index for its messages and the fluid type
// number FTYPEI gives for the node's fluid name. `pairs` holds the links' node
// pairs (2l - 1, 2l), fluid-node positions.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// For every fluid node: quality(i) = XGXPT(P, T) (0 at or below the
// saturation temperature, else 1) into the caller's scratch array, and
// FE(i) = XENTH(P, T, quality(i)): never a two-phase state.
void SNFE(Vec<double> P, TextVec types, std::int32_t nf, Vec<double> T, Vec<double> FE, Vec<double> quality);

// For every fluid node: cp(i) = XCP and rho(i) = XRHO at (P, T, X).
void SCPRHO(std::int32_t nf, Vec<double> rho, Vec<double> cp, Vec<double> P, TextVec types, Vec<double> X,
            Vec<double> T);

// For every link: conductance(l) = (cp(first) + cp(second)) / 2 x |flow(l)|.
void SGMCIM(Vec<double> cp, Vec<double> conductances, Vec<std::int32_t> pairs, Vec<double> flows, std::int32_t nl);

// Lowers dtcour to the smallest transit time over the links, with the flow
// magnitude bounded below by minflo: (FL(a) + FL(b)) / 2 x (rho(a) + rho(b)) / 2
// x min(FLA(a), FLA(b)) / max(|flow|, minflo). A candidate that is not a
// number leaves dtcour as it is.
void SGCOIM(Vec<double> rho, Vec<double> lengths, Vec<double> areas, Vec<std::int32_t> pairs, Vec<double> flows,
            double minflo, std::int32_t nl, double& dtcour);

// The explicit variant: densities by XRHO at each end's state, and links
// whose |flow| is below 1.0E-37 set no limit.
void SGCOUR(Vec<double> lengths, Vec<double> areas, Vec<std::int32_t> pairs, Vec<double> P, TextVec types,
            Vec<double> flows, std::int32_t nl, Vec<double> T, double& dtcour, Vec<double> X);

}  // namespace tna
