// Direct solver of a dense system with row pivoting: Gaussian elimination,
// each column's pivot the first of its largest magnitude on or below the
// diagonal, and back substitution. The hydraulic passes solve their
// pressures' system so where the elimination without pivoting of the
// profile solver (fluid/skyline.hpp) breaks down, on a system that is not
// definite.
//
// Storage: the n x n matrix row by row, each row followed by its
// right-hand side (n rows of n + 1 values). row_end(i) is the last column
// of row i, and column_end(c) the last row of column c, that may hold
// anything but 0 (each at least its diagonal's; indices from 1, entry 0
// unused). The elimination and the substitution leave out what lies beyond
// them, and keep them as the fill grows: a ring's system, but for its
// corners tridiagonal, then costs some n times a row's few neighbours, not
// n cubed, every sum and product the same as the full elimination's.
#pragma once

#include <cstddef>
#include <span>

namespace tna {

// Solves the system in place: on success the right-hand sides (the last
// column) hold the solution. A pivot not above what n additions round of
// its column's scale (n eps times `scales`, n of them: column c's at c - 1)
// is none, and the solve fails there; so does a solution that is not
// finite. row_end and column_end (n + 1 each) grow with the fill. Whether
// it solved; where it did not, the system is left part eliminated.
bool pivoting_solve(std::span<double> system, std::span<const double> scales, std::span<std::size_t> row_end,
                    std::span<std::size_t> column_end);

}  // namespace tna
