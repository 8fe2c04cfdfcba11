// User-array look-up and interpolation in user arrays.
//
// An array reference (1 .. NumAllArrays) names an array information entry in
// gar_arrayinfolist (at gar_arrayinfopointers(reference)). Words of an entry:
//   real, integer, character, event-time arrays (types 2, 1, 3, 5, 6):
//     1 type, 2 size, 3 first value index, 4 number of dimensions n,
//     5 .. 4+n the dimensions;
//   table arrays (type 4):
//     1 type, 2 descriptor length, 3 descriptor position in
//     gar_arrayvaluesint, 4 number of real values, 5 first real position in
//     gar_arrayvaluesreal, 6 number of independent variables (1 to 3).
//
// A function of one variable is held in a pair array (a real array of
// dimensions (2, N): x1, y1, x2, y2, ...) or in a table array of one
// variable; a function of two variables in a table array of two variables.
//
// Table descriptor D(1..LEN) (positions from word 3 of the entry):
//   D(1) N; D(2 .. N+1) a permutation of 1..N (D(1+a) is the table variable
//   that the a-th argument feeds); D(N+2) offset of the level-1 header, which
//   begins at N + 1 + D(N+2). A header of level v: D(h) count c of the
//   breakpoints of variable v, D(h+1) their relative real position; for
//   v < N-1, D(h+1+k) the offset of the level-(v+1) header of index k; for
//   v = N-1 either c leaf triples from h+2 (D(h+2) > 0) or one shared triple
//   at h+2 (D(h+2) < 0). Leaf triple: (n, position of the n breakpoints of
//   variable N, position of the n dependent values); a shared triple stores
//   -n and the values of index k of variable N-1 begin n(k-1) further on.
//   Relative real position p means gar_arrayvaluesreal(IR + p - 1).
//
// Descriptors and value runs come from files: every descriptor word read is
// checked against the descriptor and the integer store, every run of values
// against the table's reals and the real store; a bad descriptor is "Wrong
// entry in table" (LADTAB, severity 4), never an out-of-range read.
//
// Messages go through SETERX; severity 4 ends the run there. Nothing here
// keeps state between calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Error codes of the look-ups.
inline constexpr std::int32_t kIntpInvalidSize = 401;
inline constexpr std::int32_t kIntpInvalidReference = 402;
inline constexpr std::int32_t kIntpWrongType = 303;
inline constexpr std::int32_t kIntpDivisionByZero = 301;
inline constexpr std::int32_t kIntpWrongDimensions = 304;
inline constexpr std::int32_t kIntpOutOfOrder = 308;
inline constexpr std::int32_t kIntpImpossibleValue = 309;
inline constexpr std::int32_t kIntpWrongEntry = 403;
// LS1INT: the value was taken at an end of the data.
inline constexpr std::int32_t kIntpEndValue = 204;
// At most this many points enter a Lagrange evaluation.
inline constexpr std::int32_t kMaxLagrangePoints = 10;

// The facts of an array information entry. For a table array: descriptor
// start = word 3, first value index = word 5, number of dimensions = word 6,
// size = word 2 (descriptor length), product = word 4 (number of reals); the
// dimensions are not written. For any other array: descriptor start 0, first
// value index word 3, number of dimensions word 4, dimensions words 5 ..
// (as many as `dims` holds), size word 2, product the product of all the
// dimensions (1 without any). error: 0; 402 "Invalid array" for a reference
// outside 1..NumAllArrays or an entry that does not lie in the information
// list (no output written); 401 "Invalid array size" when size < product or
// product <= 0 (outputs written). Both are severity 4. `asker` is the routine
// that asked for the array: "Invalid array" names it, besides the array's
// reference, its name where the reference has one, and why the look-up fails.
void APARS(std::int32_t reference, std::int32_t& descriptor_start, std::int32_t& first_value, std::int32_t& num_dims,
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error,
           std::string_view asker = {});

// APARS, then "Wrong arithmetic type" (severity 3, error 303) for a sound
// entry whose type is neither 2 (real) nor 4 (table).
void ATYPR(std::int32_t reference, std::int32_t& descriptor_start, std::int32_t& first_value, std::int32_t& num_dims,
           Vec<std::int32_t> dims, std::int32_t& size, std::int32_t& product, std::int32_t& type, std::int32_t& error,
           std::string_view asker = {});

// What an interpolation is about, for its "Value out of range of data"
// warnings: besides the problem they name the array (its name and
// reference) and the argument, give the range of the array's abscissae (or of
// the table variable's breakpoints) and which end value is used, and end with
// the caller's context text when there is one (a heater's "Heater: <name>").
// A cyclic interpolation names the argument before its reduction as well.
struct InterpolationSubject {
  std::int32_t reference = 0;
  std::string_view context;  // empty: none
  bool cyclic = false;
  double argument = 0.0;  // before the reduction (cyclic only)
  double period = 0.0;    // cyclic only
};

// The value at x of the function of one variable held in the array: ORDER 1
// linear, otherwise a Lagrange polynomial through ORDER + 1 points (0: the
// value at the lower bracketing point). 0.0 after a failure. At one of its
// own abscissae the function has that point's value, in every order (the
// last point included). `context` ends the range warnings' texts (see
// InterpolationSubject).
double INTRP1(double x, std::int32_t reference, std::int32_t order, std::string_view context = {});

// INTRP1 at the argument reduced into [0, period): xc = fmod(x + shift,
// period), plus period when negative. A period of 0 gives "Zero period for
// cyclic interpolation" (severity 3) and 0.0.
double INTCY1(double x, std::int32_t reference, std::int32_t order, double period, double shift,
              std::string_view context = {});

// The value at (x, y) of a table array of two variables; ORDER limited to 0..2.
double INTRP2(double x, double y, std::int32_t reference, std::int32_t order, std::string_view context = {});

// ---- pair-array helpers (pairs: x1, y1, x2, y2, ... from the first pair) ----

// Chooses the pairs of a Lagrange evaluation: count = min(ORDER + 1, N, 10)
// (1 for ORDER < 0), start of the window; flag 1 an order the data cannot
// support, 2 x outside the data (one end point), 10 x1 undefined (start not
// set). N counts the defined points: an undefined abscissa ends the data, and
// no window takes in the undefined tail; x beyond the last defined abscissa
// of such an array is not flagged, its window ends at that point. The lower
// bracketing point of x is the last point at or below it, so that x on the
// last abscissa, or on the last defined one of an array whose tail is
// undefined, selects that point as x on any other abscissa selects its own.
void LSPNT2(Vec<const double> pairs, std::int32_t n, std::int32_t order, double x, std::int32_t& start,
            std::int32_t& count, std::int32_t& flag);
// Lagrange polynomial through count pairs from the first given pair;
// coincident abscissae (within 1e-37) set the flag and their factor is left out.
void LSLGN2(Vec<const double> pairs, std::int32_t count, double x, double& result, std::int32_t& flag);
// Linear interpolation with end values ("Value out of range of data",
// severity 2, number 1 below or 3 above the data; code 204); an undefined
// abscissa ends the defined data. With a subject the warning names it.
void LS1INT(Vec<const double> pairs, std::int32_t n, double x, double& result, std::int32_t& code,
            const InterpolationSubject* subject = nullptr);

// ---- table helpers ----

// LSPNT2 on a plain list of abscissae.
void LSPNT1(Vec<const double> abscissae, std::int32_t n, std::int32_t order, double x, std::int32_t& start,
            std::int32_t& count, std::int32_t& flag);
// Lagrange evaluation over separate ordinates and abscissae; stops at the
// first coincident pair with the flag set and the terms completed before.
void LSLGN1(Vec<const double> ordinates, Vec<const double> abscissae, std::int32_t count, double x, double& result,
            std::int32_t& flag);

// Walks the descriptor d (d.size() words readable; len its declared length)
// for the fixed indices (one per variable, up to three; 0 = the free
// variable) and returns the relative position and count of the free
// variable's breakpoints, or, with every variable fixed, the position of the
// single dependent value. error: 0, 308, 309 or 403.
void LADTAB(Vec<const std::int32_t> d, std::int32_t n, const std::int32_t (&fixed)[3], std::int32_t len,
            std::int32_t nreal, std::int32_t& start, std::int32_t& count, std::int32_t& error);

// Interpolation at x along the last variable of the sub-table that k1, k2
// select (none for N = 1, k2 for variable 1 when N = 2, k1 and k2 when N = 3).
// ir is the first real position of the table in gar_arrayvaluesreal.
// code: 0, 304, 401 or 301.
// With a subject its range warning names it (as variable N).
void LSINT1(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k1,
            std::int32_t k2, std::int32_t len, std::int32_t nreal, double x, double& result, std::int32_t& code,
            const InterpolationSubject* subject = nullptr);

// Interpolation at xa along the first free variable and at xb along the
// next: k = 0 for a table of two variables, k > 0 in the slice of a table of
// three variables where variable 1 is fixed at k. code: 0, 401, 301 or the
// code of a failing LSINT1.
// With a subject its range warnings name it (the first free variable for xa).
void LSINT2(std::int32_t ir, Vec<const std::int32_t> d, std::int32_t n, std::int32_t order, std::int32_t k,
            std::int32_t len, std::int32_t nreal, double xa, double xb, double& result, std::int32_t& code,
            const InterpolationSubject* subject = nullptr);

// The descriptor of a table entry as a view of at most `len` words of
// gar_arrayvaluesint from `position` (clipped to the store; empty when the
// position lies outside it), and the number of the table's reals from `ir`
// that lie in gar_arrayvaluesreal (0 when ir lies outside it).
Vec<const std::int32_t> table_descriptor_view(std::int32_t position, std::int32_t len);
std::int32_t table_reals_in_store(std::int32_t ir, std::int32_t nreal);

}  // namespace tna
