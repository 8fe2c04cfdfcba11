/*
 * Implements the undefined-value tests, the real limits, a relative comparison and count-checked
 * copy, clear, fill and add or subtract routines over 1-based Vec and TextVec views. The copy,
 * clear and fill routines set status 0, and return with status 1 and nothing done when the count
 * is below 1. AADDR2, ASUBR2 and ACONI keep status 0 and simply return. Every routine then checks
 * the count against its smallest array through need_extent, which ends the run through ERROR
 * naming the routine.
 */
#include "frame/array_utils.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/fatal.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

void need_extent(std::string_view routine, std::int64_t needed, std::int64_t extent) {
  if (needed > extent) ERROR(routine);
}

// The first 32-bit word of the real as stored.
std::int32_t first_word(double value) {
  // memcpy reads the real's first four bytes without breaking the language's type-aliasing rules.
  std::int32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

}  // namespace

std::int32_t SKUNDF() { return kUndefined; }

// SDUNDF and SUNDCK give identical results, and SLUNDF tests the same value as a literal.
bool SDUNDF(double value) { return first_word(value) == SKUNDF(); }
bool SDUNDF(std::int32_t value) { return value == SKUNDF(); }
bool SUNDCK(double value) { return first_word(value) == SKUNDF(); }
bool SUNDCK(std::int32_t value) { return value == SKUNDF(); }
bool SLUNDF(double value) { return first_word(value) == 2147483647; }
bool SLUNDF(std::int32_t value) { return value == 2147483647; }

double SRLMAX() { return kLargestReal; }

// With tolerance 0 only equal values pass, and two zeros pass. For example, 100 and 101 with
// tolerance 0.01 give 1 <= 1.01, which is true.
bool SEQTOL(double a, double b, double tolerance) {
  const double larger = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= tolerance * larger;
}

void SCOPYD(Vec<double> source, std::int32_t n, std::int32_t& status, Vec<double> destination) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  // Both arrays must hold n elements.
  need_extent("SCOPYD", n, std::min(source.size(), destination.size()));
  for (std::int32_t i = 1; i <= n; ++i) destination(i) = source(i);
}

void SICOPY(Vec<std::int32_t> source, std::int32_t n, std::int32_t& status, Vec<std::int32_t> destination) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SICOPY", n, std::min(source.size(), destination.size()));
  // memmove copies correctly even when source and destination overlap.
  std::memmove(destination.data(), source.data(), static_cast<std::size_t>(n) * sizeof(std::int32_t));
}

void Szerod(std::int32_t n, Vec<double> values, std::int32_t& status) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("Szerod", n, values.size());
  std::fill_n(values.data(), n, 0.0);
}

void SZEROI(std::int32_t n, Vec<std::int32_t> values, std::int32_t& status) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SZEROI", n, values.size());
  std::fill_n(values.data(), n, 0);
}

void SZEROZ(std::int32_t n, TextVec texts, std::int32_t& status) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SZEROZ", n, texts.size());
  // The elements are stored contiguously, so the first n * elem_len characters are blanked in one
  // fill.
  std::fill_n(texts.data(), static_cast<std::int64_t>(n) * texts.elem_len(), kBlank);
}

void SETZZZ(std::string_view text, std::int32_t n, TextVec texts, std::int32_t& status) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SETZZZ", n, texts.size());
  // Each element takes the text under the assignment rule, so it is cut or padded to that
  // element's length.
  for (std::int32_t k = 1; k <= n; ++k) text_assign(texts(k), text);
}

void SZCOPY(TextVec source, std::int32_t n, std::int32_t& status, TextVec destination) {
  status = 0;
  if (n < 1) {
    status = 1;
    return;
  }
  need_extent("SZCOPY", n, std::min(source.size(), destination.size()));
  for (std::int32_t k = 1; k <= n; ++k) text_assign(destination(k), source(k));
}

void AADDR2(Vec<double> a, Vec<double> b, std::int32_t n, Vec<double> c, std::int32_t& status) {
  status = 0;
  // A count below 1 does nothing and leaves status 0.
  if (n < 1) return;
  need_extent("AADDR2", n, std::min({a.size(), b.size(), c.size()}));
  for (std::int32_t i = 1; i <= n; ++i) c(i) = a(i) + b(i);
}

void ASUBR2(Vec<double> a, Vec<double> b, std::int32_t n, Vec<double> c, std::int32_t& status) {
  status = 0;
  if (n < 1) return;
  need_extent("ASUBR2", n, std::min({a.size(), b.size(), c.size()}));
  for (std::int32_t i = 1; i <= n; ++i) c(i) = a(i) - b(i);
}

void ACONI(std::int32_t stride, std::int32_t count, std::int32_t value, Vec<std::int32_t> values,
           std::int32_t& status) {
  status = 0;
  // The stride is checked before the count, so a bad stride is an error even when count is below
  // 1.
  if (stride < 1) ERROR("ACONI");
  if (count < 1) return;
  need_extent("ACONI", count, values.size());
  // A 64-bit k cannot overflow when stride is added near the 32-bit limit. For example, stride 3
  // and count 7 set elements 1, 4 and 7.
  for (std::int64_t k = 1; k <= count; k += stride) values(k) = value;
}

}  // namespace tna
