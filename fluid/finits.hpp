// Fluid initial state: model logic calls FINITS (usually from the initial
// block, as FINITS(" ", -1)) to complete the state of a set of fluid nodes from
// the two state variables their descriptors name; FGEIND completes one node;
// STCHEK brings a state descriptor into its canonical form.
//
// Neither routine is called by the fluid solutions. Each call overwrites the
// derived values of the selected nodes from their current given values.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// Completes the fluid nodes that the node list (ZLABEL form, blank: all)
// selects within submodel `spec` (n > 0: n and its descendants, -n: n alone).
// A model or a range without fluid nodes is left as it is, dynamic core
// included. Fatal messages (the run ends): "Insufficient dynamic core" (1)
// when the node list does not fit, "Failed to initialise fluid state" (2) when
// the node-list service fails (an invalid submodel, a bad list).
void FINITS(std::string_view zlabel, std::int32_t spec);

// Completes fluid node k (fluid-node position) in the global fluid-node
// arrays: flow area (pi FD^2 / 4 when undefined) and volume FLA x FL; by the
// normalised descriptor the missing state variables; the specific humidity of
// humid air; the mass-source state when FM is defined and positive; the flow
// regime. The node's stored descriptor keeps its text. Warnings (2) for a mass
// source whose state is incomplete and a failure (3, message 5, naming the
// node) for a descriptor that is not recognised (then only FLA, VOL and FRG
// are set), reported by "FGEIND". The run ends (message 6, naming the node)
// when the absolute pressure P + PABS the state is derived at (the given P;
// for "T&VQ" the saturation pressure) is not above 0, (message 7) when a
// humid-air node's relative humidity PHI lies outside 0 to 1, (message 8)
// when a humid-air node's descriptor is not "P&T" (the others ask for a
// saturation state, which humid air does not have; PHI gives its humidity), and
// (FTYPEI, 1) when the node's fluid type names no fluid of the library. A
// humidity given in a humid-air node's quality slot, which the specific
// humidity of PHI replaces, is a warning (message 9) naming the node, unless
// it is the node's own specific humidity (what an earlier FINITS or a
// solution left there).
// Property calls get the node's internal index for their messages.
void FGEIND(std::int32_t k);

// Removes the blanks of a state descriptor and writes its canonical form
// ("P&T", "P&FE", "P&VQ", "T&VQ"; the reversed pairs are accepted) back,
// blank-padded or cut to the text's length; valid 1. Any other text (lower
// case, a blank one) leaves it unchanged with valid 0.
void STCHEK(TextRef descriptor, std::int32_t& valid);

}  // namespace tna
