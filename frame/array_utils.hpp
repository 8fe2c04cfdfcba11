// The undefined value, real thresholds, a relative comparison, and copy, clear,
// fill and element-wise arithmetic on integer, real and text arrays.
//
// Undefined value: the integer 2147483647 marks a value that is not set. A
// real is undefined when its low-order 32-bit word (its first four bytes in
// memory) holds it; the high-order word is not examined. Test it with these
// routines, never by comparing reals.
//
// Counts are 32-bit; a status is 0 on return, or 1 when the count was below 1
// and nothing was done. A count larger than the array passed is a caller
// fault and ends the run through ERROR naming the routine.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

inline constexpr std::int32_t kUndefined = 2147483647;
inline constexpr double kLargestReal = 1.0e38;
// Magnitudes strictly below these count as zero.
inline constexpr double kRealZero = 1.0e-37;
inline constexpr double kRealZeroSingle = static_cast<double>(1.0e-37f);  // 9.99999991097579E-38

std::int32_t SKUNDF();
bool SDUNDF(double value);
bool SDUNDF(std::int32_t value);
bool SUNDCK(double value);
bool SUNDCK(std::int32_t value);
bool SLUNDF(double value);
bool SLUNDF(std::int32_t value);

double SRLMAX();
// Inline: the fluid laws ask them several times per link and pass.
inline bool SMINRL(double x) { return std::fabs(x) < kRealZero; }        // |x| < 1.0E-37
inline bool SMINDL(double x) { return std::fabs(x) < kRealZeroSingle; }  // |x| < single-precision 1.0E-37
// |a - b| <= tolerance * max(|a|, |b|); a NaN magnitude loses the max, a NaN
// difference is never within the tolerance.
bool SEQTOL(double a, double b, double tolerance);

// destination(i) := source(i), i = 1..n, in ascending order.
void SCOPYD(Vec<double> source, std::int32_t n, std::int32_t& status, Vec<double> destination);
// The same for integers as one block copy.
void SICOPY(Vec<std::int32_t> source, std::int32_t n, std::int32_t& status, Vec<std::int32_t> destination);
void Szerod(std::int32_t n, Vec<double> values, std::int32_t& status);
void SZEROI(std::int32_t n, Vec<std::int32_t> values, std::int32_t& status);
void SZEROZ(std::int32_t n, TextVec texts, std::int32_t& status);
// Each of the first n elements := the text (assignment rule).
void SETZZZ(std::string_view text, std::int32_t n, TextVec texts, std::int32_t& status);
// destination(k) := source(k) by the assignment rule; element lengths may differ.
void SZCOPY(TextVec source, std::int32_t n, std::int32_t& status, TextVec destination);

// c(i) := a(i) + b(i) and a(i) - b(i), i = 1..n; the status is always 0.
void AADDR2(Vec<double> a, Vec<double> b, std::int32_t n, Vec<double> c, std::int32_t& status);
void ASUBR2(Vec<double> a, Vec<double> b, std::int32_t n, Vec<double> c, std::int32_t& status);

// values(k) := value for k = 1, 1 + stride, 1 + 2*stride, ... while k <= count;
// the status is always 0. A stride below 1 is an unrecoverable error
// (ERROR("ACONI")).
void ACONI(std::int32_t stride, std::int32_t count, std::int32_t value, Vec<std::int32_t> values, std::int32_t& status);

}  // namespace tna
