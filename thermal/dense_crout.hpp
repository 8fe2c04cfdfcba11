// Dense Crout factorisation without pivoting for the Gear solution's full
// corrector: J = L U in place, L lower triangular with its diagonal, U upper
// triangular with a unit diagonal (not stored). The nd x nd matrix is stored by
// rows: element (r, c) at area(nd * (r - 1) + c).
//
// Every element is computed exactly as
//   U(j, c) = (J(j, c) - sum_{m<j} L(j, m) U(m, c)) / L(j, j)      (j < c)
//   L(j, c) =  J(j, c) - sum_{m<c} L(j, m) U(m, c)                  (j >= c)
// with each sum accumulated in increasing m; the column of U in hand is kept
// in a contiguous scratch copy so that every inner product reads two
// contiguous runs.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Factorises in place. column: nd reals of scratch. zero_pivot: 0, or the row
// (solved index) whose diagonal element of L came out zero or not finite; the
// factorisation stops there.
void S5FACT(std::int32_t nd, Vec<double> area, Vec<double> column, std::int32_t& zero_pivot);

// Forward and back substitution with the factors: rhs(1 .. nd) holds r on
// entry and the solution x on return.
void S5MATS(std::int32_t nd, Vec<double> area, Vec<double> rhs);

}  // namespace tna
