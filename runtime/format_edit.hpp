// Field editing of the format interpreter: one data item into one field.
//
// Internal to runtime/format*.cpp (and their tests). Every function appends
// the edited field to `out`; widths and digit counts are the parsed values of
// the edit descriptor (0 where the descriptor allows a minimal-width field).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tna::io::edit {

inline constexpr int kNone = -1;  // an optional part (m, e, w of A) that was not given

// Iw and Iw.m. w = 0 is the minimal width.
void integer(std::string& out, std::int64_t v, int w, int m, bool plus);

// Aw (w = kNone: the text's own length). A short field keeps the leftmost
// characters; a long one is padded with blanks on the left.
void text(std::string& out, std::string_view t, int w);

// Lw: w - 1 blanks and T or F.
void logical(std::string& out, bool v, int w);

// Real editing. kind: 'F', 'E', 'S' (ES), 'N' (EN) or 'G'. k is the scale
// factor, e the exponent digits (kNone when not given). Returns false (and
// appends nothing) when the scale factor does not fit E editing of d digits,
// which is an error of the write.
bool real(std::string& out, char kind, double v, int w, int d, int e, int k, bool plus);

// Reads one real number from a formatted input field the way an Fw.0 input
// edit does (blanks are ignored). Returns false when the field holds anything
// that is not such a number; `beyond_range`, when given, is set when the field
// is such a number written right but too large in magnitude for a double.
bool read_real(std::string_view field, double& out, bool* beyond_range = nullptr);

}  // namespace tna::io::edit
