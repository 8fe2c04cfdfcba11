// Fluid node ordering and the profile of the hydraulic matrix. Before a fluid
// solution starts, its driver renumbers the fluid nodes breadth-first along
// the mass-flow links (every link counts, whatever its activity letter) and
// works out where each matrix row lies in the profile store:
//
//   new-to-old(k)   the fluid node that takes new number k
//   old-to-new(k)   the new number of fluid node k
//   first column    row k's lowest-numbered link neighbour (the row that
//                   reached it), k for the first row of a component
//   last column     max(new numbers of row k's link neighbours, k, the last
//                   column of row k - 1): never decreasing
//   diagonal        the 1-based position of row k's diagonal in the store;
//                   D(k + 1) = D(k) + last(k) - first(k + 1) + 2
//   profile length  D(NumFluidNodes), the store's length
//
// The first column also serves as the first row of each column: the matrix is
// structurally symmetric. A new component starts at the lowest fluid node not
// yet numbered. The caller hands in lists with one entry per fluid node
// (taken from the dynamic core); nothing is allocated. Without fluid nodes
// the lists are left untouched and the profile length (and component count)
// is 0.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// The single-phase ordering over the fluid store (store, node starts; the
// thermal statuses only pass through to SFUNPK).
void FPNTRS(std::int32_t nf, Vec<std::int32_t> diagonal, Vec<std::int32_t> old_to_new, Vec<std::int32_t> new_to_old,
            Vec<std::int32_t> first_column, Vec<std::int32_t> last_column, std::int32_t& profile_length,
            Vec<std::int32_t> store, Vec<std::int32_t> starts, TextVec thermal_statuses);

// The two-phase ordering: the same numbering and columns, and the connected
// components: component_end(j) is the last row of component j; the last row of
// every component is widened to start at the component's first row
// (widened_first), and the diagonal positions and the profile length are
// those of the widened profile. first_column keeps the plain first columns
// (the first row of each column).
void FPNTER(Vec<std::int32_t> store, Vec<std::int32_t> starts, std::int32_t nf, TextVec thermal_statuses,
            Vec<std::int32_t> diagonal, Vec<std::int32_t> widened_first, Vec<std::int32_t> last_column,
            Vec<std::int32_t> old_to_new, Vec<std::int32_t> new_to_old, std::int32_t& components,
            Vec<std::int32_t> component_end, Vec<std::int32_t> first_column, std::int32_t& profile_length);

}  // namespace tna
