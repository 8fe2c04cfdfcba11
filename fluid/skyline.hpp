// Direct solver of the fluid networks' profile (skyline) systems: in-place LU
// factorisation without pivoting (FHSFCT), forward and back substitution
// (FHSSUB), and the two entries that scatter the solution from row order back
// to node order (FHSKS1 for the two-phase solution, FHSKSV for the hydraulic
// solution).
//
// Storage: the N x N matrix row by row in one array M; row i holds columns
// F(i) .. L(i) (F(i) <= i <= L(i)) contiguously, its diagonal at position D(i)
// (from 1), so element (i, c) sits at D(i) + (c - i); D(1) = 1, rows follow
// without gaps and L(N) = N, so the array's length is D(N). G(c) is the first
// row whose run reaches column c from the left of the diagonal; every row r
// with G(c) <= r < c stores column c. After factorisation M holds the unit
// lower factor left of each diagonal and the upper factor from it.
//
// A pivot (or, before a substitution, a diagonal) whose magnitude is below
// 1.0E-37 in single precision, or that is not a number, is the only failure.
// The routines work in place and allocate nothing; the length of M is the
// length of the view passed.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

// Factorises M in place, row by row; fail must be 0 on entry and becomes the
// row whose pivot failed (the rows after it are not processed).
void FHSFCT(Vec<std::int32_t> D, Vec<std::int32_t> F, std::int32_t n, Vec<std::int32_t> G, Vec<double> M,
            std::int32_t& fail);

// Solves with the factors in M: x holds the right-hand side (row order) and
// receives the solution. Every diagonal is tested first; fail becomes the last
// failing row and x is then left unchanged.
void FHSSUB(Vec<std::int32_t> F, Vec<std::int32_t> L, Vec<std::int32_t> D, Vec<double> M, std::int32_t n, Vec<double> x,
            std::int32_t& fail);

// Factorises and solves; on success writes the solution of row i into
// target(order(i)) and returns in dmax the signed change (new - old) of
// largest magnitude (the first of equal magnitudes; a change that is not a
// number wins and stays). On a failure failnode is the fluid node of the
// failing row, routine receives "FHSFCT" or "FHSSUB" (assigned: cut or
// blank-padded) and target is unchanged. In every case M is cleared.
void FHSKS1(Vec<double> M, Vec<std::int32_t> D, Vec<std::int32_t> F, Vec<std::int32_t> L, std::int32_t n,
            Vec<std::int32_t> order, Vec<std::int32_t> G, Vec<double> x, Vec<double> target, double& dmax,
            std::int32_t& failnode, TextRef routine);

// The same for the single-phase hydraulic solution, with the profile index
// table (N rows): column 1 row-to-node, 2 node-to-row, 3 first column (also
// the first row of each column), 4 last column, 5 diagonal position.
void FHSKSV(Vec<double> M, std::int32_t n, Vec<double> x, Vec<double> target, double& dmax, std::int32_t& failnode,
            TextRef routine, Mat<std::int32_t> table);

// Columns of the profile index table.
enum ProfileTableColumn : std::int32_t {
  kRowToNode = 1,
  kNodeToRow = 2,
  kFirstColumn = 3,
  kLastColumn = 4,
  kDiagonal = 5,
};
inline constexpr std::int32_t kProfileTableColumns = 5;

}  // namespace tna
