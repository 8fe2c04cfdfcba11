// Checks one formatted write for the properties that must hold whatever the
// format text: a known status, no records on failure, a printable message,
// records within the bounds, the same result through the parsed form and
// through the text, and the same result when blanks are put between the
// tokens and the letters change case. Shared by the seeded mutation test and
// the libFuzzer target (fuzz/format_fuzz.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/format.hpp"

namespace tna::testing {

// Blanks between tokens and flipped case outside literals: a text that must
// mean exactly what `text` means. `salt` picks where the blanks go.
inline std::string disguise_format(std::string_view text, std::uint32_t salt) {
  std::string out;
  out.reserve(text.size() * 2);
  bool in_literal = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char prev = i > 0 ? text[i - 1] : '\0';
    if (in_literal) {
      out.push_back(c);
      if (c == quote) {
        if (i + 1 < text.size() && text[i + 1] == quote) {
          out.push_back(text[++i]);
        } else {
          in_literal = false;
        }
      }
      continue;
    }
    salt = salt * 1103515245u + 12345u;
    // Never between a quote and its neighbour: "'a''b'" and "'a' 'b'" differ.
    if ((salt >> 16) % 3 == 0 && c != '\'' && c != '"' && prev != '\'' && prev != '"') out.push_back(' ');
    if (c == '\'' || c == '"') {
      in_literal = true;
      quote = c;
      out.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Returns "" when every property holds, else what failed.
inline std::string check_format_write(std::string_view text, std::span<const io::Item> items, bool advance,
                                      std::uint32_t salt) {
  using namespace tna::io;
  io::Format fmt;
  std::string parse_error;
  const int parsed = io::Format::parse(text, fmt, &parse_error);
  if (parsed != kOk && parsed != kBadFormat && parsed != kFormatLimit) return "parse gave an unknown status";
  if (parsed != kOk && (parse_error.empty() || !fmt.empty())) return "failed parse without a message or with a form";
  if (parsed == kOk && fmt.empty()) return "parse succeeded without a form";

  const WriteResult by_text = format_write(text, items, advance);
  const WriteResult by_form = format_write(fmt, items, advance);
  if (parsed != kOk && by_text.status != parsed) return "write and parse disagree on a malformed text";
  if (parsed == kOk && (by_form.status != by_text.status || by_form.records != by_text.records ||
                        by_form.open_last != by_text.open_last)) {
    return "the parsed form and the text give different results";
  }
  const WriteResult& r = by_text;
  switch (r.status) {
    case kOk:
      if (!r.error.empty()) return "success with a message";
      if (r.records.empty()) return "success without a record";
      if (static_cast<std::int64_t>(r.records.size()) > kMaxRecordsPerWrite) return "more records than the bound";
      for (const std::string& rec : r.records) {
        if (static_cast<std::int64_t>(rec.size()) > kMaxRecordLength) return "record longer than the bound";
      }
      if (!advance && !r.open_last) return "non-advancing write closed its last record";
      break;
    case kBadFormat:
    case kItemMismatch:
    case kFormatLimit:
      if (!r.records.empty() || r.open_last) return "failure with records";
      if (r.error.empty()) return "failure without a message";
      for (const char c : r.error) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
          return "message with a raw byte";
        }
      }
      break;
    default: return "write gave an unknown status " + std::to_string(r.status);
  }

  const std::string other = disguise_format(text, salt);
  const WriteResult d = format_write(other, items, advance);
  if (d.status != r.status || d.records != r.records || d.open_last != r.open_last) {
    return "blanks or case changed the result (as \"" + other + "\")";
  }
  return {};
}

}  // namespace tna::testing
