// Global control constants: the records GLOR (reals), GLOI (integers) and GLOC
// (texts), their accessors, the alphabetical name tables with the bulk getters,
// the local records LOCI/LOCR, the set-up routines SCNTRL and SLDINC.
//
// Everything per constant is generated from frame/control_constants.def.
// Generated model code reads and writes the constants directly as record
// fields (GLOR.TIMEND, GLOI.NLOOP, cc_text(GLOC.OPBLOK)). The state file writes
// the three records raw, so their layouts are fixed by static checks below.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr int kNumGlobalReal = 0
#define CC_REAL(NAME, name) +1
#include "frame/control_constants.def"
    ;
inline constexpr int kNumGlobalInt = 0
#define CC_INT(NAME, name) +1
#include "frame/control_constants.def"
    ;
inline constexpr int kNumGlobalText = 0
#define CC_TEXT(NAME, name, length, default_value) +1
#include "frame/control_constants.def"
    ;
inline constexpr std::size_t kGlocLength = 0
#define CC_TEXT(NAME, name, length, default_value) +(length)
#include "frame/control_constants.def"
    ;

static_assert(kNumGlobalReal == 49 && kNumGlobalInt == 25 && kNumGlobalText == 16);
static_assert(kGlocLength == 702);

// Local control constants per submodel: NODES and NODESM (integers); none real or text.
inline constexpr int kNumLocalInt = 2;
inline constexpr int kNumLocalReal = 0;
inline constexpr int kNumLocalText = 0;
inline constexpr int kNumAllControlConstants =
    kNumLocalInt + kNumLocalReal + kNumGlobalInt + kNumGlobalReal + kNumGlobalText;
static_assert(kNumAllControlConstants == 92);

// ---- records ----
struct GlorRecord {
#define CC_REAL(NAME, name) double NAME;
#include "frame/control_constants.def"
};
struct GloiRecord {
#define CC_INT(NAME, name) std::int32_t NAME;
#include "frame/control_constants.def"
};
struct GlocRecord {
#define CC_TEXT(NAME, name, length, default_value) char NAME[length];
#include "frame/control_constants.def"
};

static_assert(std::is_standard_layout_v<GlorRecord> && std::is_trivially_copyable_v<GlorRecord>);
static_assert(std::is_standard_layout_v<GloiRecord> && std::is_trivially_copyable_v<GloiRecord>);
static_assert(std::is_standard_layout_v<GlocRecord> && std::is_trivially_copyable_v<GlocRecord>);
static_assert(sizeof(GlorRecord) == kNumGlobalReal * sizeof(double));
static_assert(sizeof(GloiRecord) == kNumGlobalInt * sizeof(std::int32_t));
static_assert(sizeof(GlocRecord) == kGlocLength);  // no gaps between the fields
static_assert(offsetof(GlorRecord, INBNDM) == 48 * sizeof(double));
static_assert(offsetof(GloiRecord, STEPCT) == 24 * sizeof(std::int32_t));
static_assert(offsetof(GlocRecord, QTRSOL) == kGlocLength - 3);

extern GlorRecord GLOR;
extern GloiRecord GLOI;
extern GlocRecord GLOC;

// A text field of a record seen as a fixed-length text.
template <std::size_t N>
TextRef cc_text(char (&field)[N]) {
  return {field, N};
}
template <std::size_t N>
std::string_view cc_text(const char (&field)[N]) {
  return {field, N};
}

// LOCI: NumCCLocalInt integers per submodel (NODES, NODESM), submodel by submodel.
// LOCR: NumCCLocalReal reals per submodel (none). Sized by gar_allocate.
extern Array<std::int32_t> LOCI;
extern Array<double> LOCR;
// Sizes LOCI and LOCR for the given number of submodels (called by gar_allocate).
void cc_allocate_local_records(std::int64_t num_submodels);

// ---- accessors: one getter and one setter per constant ----
// Text getters return a copy of the field; text setters copy the caller's text,
// which should be exactly the field's length (a different length is cut or
// blank-padded so that nothing outside the field is touched).
#define CC_REAL(NAME, name)                                                                                            \
  inline double gcc_get##name() { return GLOR.NAME; }                                                                  \
  inline void gcc_set##name(double v) { GLOR.NAME = v; }
#define CC_INT(NAME, name)                                                                                             \
  inline std::int32_t gcc_get##name() { return GLOI.NAME; }                                                            \
  inline void gcc_set##name(std::int32_t v) { GLOI.NAME = v; }
#define CC_TEXT(NAME, name, length, default_value)                                                                     \
  inline FixedText<length> gcc_get##name() { return FixedText<length>(cc_text(GLOC.NAME)); }                           \
  inline void gcc_set##name(std::string_view v) { text_assign(cc_text(GLOC.NAME), v); }
#include "frame/control_constants.def"

// ---- numeric constants by id ----
// One id per real and integer constant, for the code that names constants in
// tables (the solutions' lists of constants that must be defined).
enum class CcId : int {
#define CC_REAL(NAME, name) NAME,
#define CC_INT(NAME, name) NAME,
#include "frame/control_constants.def"
};

// The constant's name ("NLOOP").
std::string_view cc_id_name(CcId id);
// Whether the constant holds the undefined value (SDUNDF of its value).
bool cc_undefined(CcId id);
// The constant's value (an integer one converted).
double cc_value(CcId id);

// ---- name tables ----
inline constexpr std::size_t kCcNameLength = 6;
using CcName = std::array<char, kCcNameLength>;  // blank-padded name

namespace cc_detail {

template <std::size_t N>
constexpr std::array<CcName, N> padded(const std::array<std::string_view, N>& names) {
  std::array<CcName, N> out{};
  for (std::size_t k = 0; k < N; ++k) {
    for (std::size_t c = 0; c < kCcNameLength; ++c) out[k][c] = c < names[k].size() ? names[k][c] : ' ';
  }
  return out;
}

// Storage positions (0-based) in ascending order of the blank-padded names.
template <std::size_t N>
constexpr std::array<int, N> alphabetical_order(const std::array<std::string_view, N>& names) {
  const auto p = padded(names);
  std::array<int, N> order{};
  for (std::size_t k = 0; k < N; ++k) order[k] = static_cast<int>(k);
  std::sort(order.begin(), order.end(), [&p](int a, int b) {
    for (std::size_t c = 0; c < kCcNameLength; ++c) {
      const auto ca = static_cast<unsigned char>(p[static_cast<std::size_t>(a)][c]);
      const auto cb = static_cast<unsigned char>(p[static_cast<std::size_t>(b)][c]);
      if (ca != cb) return ca < cb;
    }
    return false;
  });
  return order;
}

template <std::size_t N>
constexpr std::array<CcName, N> in_order(const std::array<std::string_view, N>& names,
                                         const std::array<int, N>& order) {
  const auto p = padded(names);
  std::array<CcName, N> out{};
  for (std::size_t k = 0; k < N; ++k) out[k] = p[static_cast<std::size_t>(order[k])];
  return out;
}

inline constexpr std::array<std::string_view, kNumGlobalReal> kRealStorageNames = {
#define CC_REAL(NAME, name) #NAME,
#include "frame/control_constants.def"
};
inline constexpr std::array<std::string_view, kNumGlobalInt> kIntStorageNames = {
#define CC_INT(NAME, name) #NAME,
#include "frame/control_constants.def"
};
inline constexpr std::array<std::string_view, kNumGlobalText> kTextStorageNames = {
#define CC_TEXT(NAME, name, length, default_value) #NAME,
#include "frame/control_constants.def"
};

}  // namespace cc_detail

// Storage position (0-based) of the k-th name of each alphabetical table.
inline constexpr auto kRealAlphabetical = cc_detail::alphabetical_order(cc_detail::kRealStorageNames);
inline constexpr auto kIntAlphabetical = cc_detail::alphabetical_order(cc_detail::kIntStorageNames);
inline constexpr auto kTextAlphabetical = cc_detail::alphabetical_order(cc_detail::kTextStorageNames);

// Alphabetical tables: names blank-padded to 6, ascending character codes.
inline constexpr auto gcc_ctrl_const_names_real = cc_detail::in_order(cc_detail::kRealStorageNames, kRealAlphabetical);
inline constexpr auto gcc_ctrl_const_names_int = cc_detail::in_order(cc_detail::kIntStorageNames, kIntAlphabetical);
inline constexpr auto gcc_ctrl_const_names_char = cc_detail::in_order(cc_detail::kTextStorageNames, kTextAlphabetical);

inline std::string_view cc_name(const CcName& n) { return {n.data(), n.size()}; }

// The storage-order table (what SCNTRL writes): NODES, NODESM, the GLOI names,
// the GLOR names, the GLOC names; 92 names.
std::array<std::string_view, kNumAllControlConstants> cc_storage_order_names();

// ---- bulk getters, alphabetical order ----
// Write the 49 reals / 25 integers into out(1), out(1 + stride), ...; a stride of
// 0 counts as 1. A destination too small for all values is an unrecoverable error.
void gcc_getvaluesreal(std::span<double> out, std::ptrdiff_t stride = 1);
void gcc_getvaluesint(std::span<std::int32_t> out, std::ptrdiff_t stride = 1);
// Writes 16 texts: element k holds the first 8 characters of the k-th text
// constant (all of it when shorter), blank-padded to 132 characters (and then
// assigned to the element, whose length should be 132).
void gcc_getvalueschar(TextVec out);
inline constexpr std::size_t kBulkTextLength = 132;
inline constexpr std::size_t kBulkTextCut = 8;

// ---- set-up ----
// Checks the control-constant counts of the model program against the library
// (16, 25, 49, 0, 2, 0). A mismatch, or a names array with fewer than 92
// elements, sets status to 1 and leaves the names alone; otherwise the 92
// storage-order names are assigned to names(1..92) and status is left as it was.
void SCNTRL(std::int32_t num_global_char, std::int32_t num_global_int, std::int32_t num_global_real,
            std::int32_t num_local_char, std::int32_t num_local_int, std::int32_t num_local_real, TextVec names,
            std::int32_t& status);
// Gives every text constant its default (all 702 characters set).
void SLDINC();

// GLOR and GLOI zero, GLOC blank, LOCI and LOCR released.
void cc_reset_for_tests();

}  // namespace tna
