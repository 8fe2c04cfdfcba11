// Eigen decomposition for the modal solution: all eigenvalues and eigenvectors
// of G e = lambda C e, G the symmetric conductance matrix of the modal nodes and
// C the diagonal of their capacitances.
//
// LEIGEN scales the problem to S = C^(-1/2) G C^(-1/2), tridiagonalises S by
// Givens rotations (LTRIDG), diagonalises the tridiagonal matrix by the
// unshifted QR iteration carried out with plane rotations (LDIAGN, S8RCSC
// choosing each rotation), gathers the eigenvalues (LSRTEV) and scales the
// accumulated rotations into eigenvectors with V^T C V = I. The eigenvalues
// are not sorted: they stand in the order the iteration leaves them.
//
// Matrices are n x n, column-major, 1-based views into the caller's work space.
#pragma once

#include <cstdint>

#include "runtime/array.hpp"

namespace tna {

// Cosine above which a rotation is skipped, and the zero test of the rotations.
inline constexpr double kEigenRotationTolerance = 0.999999;

// a: G on entry (destroyed); on return its first n words hold the eigenvalues.
// v: the eigenvectors, column k for eigenvalue k. Status 0 on success. n < 2,
// a capacitance that is not positive and finite, and a QR iteration that
// fails end the run with their fatal messages.
void LEIGEN(Vec<double> c, std::int32_t n, Mat<double> a, Mat<double> v, std::int32_t& status);

// Givens tridiagonalisation of the symmetric a, rotations accumulated into v.
void LTRIDG(Mat<double> a, std::int32_t n, Mat<double> v, std::int32_t& status);

// Unshifted QR diagonalisation of the symmetric tridiagonal a within
// sweep_limit sweeps; a failure ends the run with its fatal message.
void LDIAGN(std::int32_t sweep_limit, double tolerance, Mat<double> a, std::int32_t n, Mat<double> v,
            std::int32_t& status);

// The first significant rotation at or after `start`: its position (n when
// there is none) and its cosine and sine.
void S8RCSC(Mat<double> a, std::int32_t n, std::int32_t start, double tolerance, double& cosine, double& sine,
            std::int32_t& position);

// a(k) := a(k, k) for k = 2 .. n: the diagonal gathered into the first n words.
void LSRTEV(std::int32_t n, Mat<double> a);

}  // namespace tna
