// The rule a model name keeps, one for the writers of the model data file and
// of the analysis-case file. The run holds the name in 24 characters and
// names its files by it, in the folder it runs in: <stem>.MDB from the first
// 8 characters up to the first blank, <model name>.acd. So a model name is at
// most 24 printable ASCII characters (trailing blanks are padding), does not
// begin with a blank, nor with "-" (its files would read as options to every
// command given them: "-rf.acd"), has no blank followed by more characters
// within its first 8, and leads nowhere out of its folder ("/", "\", "..").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/file_names.hpp"

namespace tna::tools {

inline constexpr std::size_t kModelNameMax = 24;
inline constexpr const char* kModelNameRule = "a model name is at most 24 printable ASCII characters";
inline constexpr char kHexDigits[] = "0123456789abcdef";

// A character of a name as a message shows it: a printable ASCII character as
// itself, a control character as its JSON escape ("\t", "\u0000"), a
// character beyond ASCII as its UTF-8 bytes, and a byte that begins no UTF-8
// character as "\x" and its two hexadecimal digits.
inline std::string shown_character(std::string_view name, std::size_t& at) {
  const auto u = static_cast<unsigned char>(name[at]);
  if (u >= 0x20 && u < 0x7f) return std::string(1, name[at++]);
  if (u < 0x80) {
    ++at;
    switch (u) {
      case '\t': return "\\t";
      case '\n': return "\\n";
      case '\r': return "\\r";
      default: return std::string("\\u00") + kHexDigits[u >> 4] + kHexDigits[u & 15];
    }
  }
  std::size_t length = u >= 0xf8 ? 1 : u >= 0xf0 ? 4 : u >= 0xe0 ? 3 : u >= 0xc0 ? 2 : 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= name.size() || (static_cast<unsigned char>(name[at + k]) & 0xc0) != 0x80) length = 1;
  }
  if (length == 1) {  // a byte that begins no UTF-8 character
    ++at;
    return std::string("\\x") + kHexDigits[u >> 4] + kHexDigits[u & 15];
  }
  const std::string shown(name.substr(at, length));
  at += length;
  return shown;
}

// The name between double quotes as a message shows it: every character as
// shown_character() shows it, and a name of more than 40 characters cut
// after its first 32 with "...".
inline std::string shown_model_name(std::string_view name) {
  constexpr std::size_t kShownWhole = 40;
  constexpr std::size_t kShownCut = 32;
  std::string shown = "\"";
  std::size_t at = 0;
  for (std::size_t count = 0; at < name.size(); ++count) {
    if (count == kShownCut && name.size() > kShownWhole) {
      shown += "...";
      break;
    }
    shown += shown_character(name, at);
  }
  return shown + "\"";
}

// The rule the name breaks, as the words that follow the shown name in a
// message ("is longer than 24 characters (25); a model name is ..."), or an
// empty text for a name the run can have.
inline std::string model_name_problem(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  if (end == 0) return "is blank";
  if (name.size() > kModelNameMax) {
    return "is longer than 24 characters (" + std::to_string(name.size()) + "); " + kModelNameRule;
  }
  for (std::size_t at = 0; at < name.size();) {
    const auto u = static_cast<unsigned char>(name[at]);
    if (u < 0x20 || u > 0x7e) {
      return "holds a character that is not printable ASCII (\"" + shown_character(name, at) + "\"); " + kModelNameRule;
    }
    ++at;
  }
  if (name.front() == ' ') return "begins with a blank";
  if (name.front() == '-') {
    return "begins with \"-\"; the run names its files by the model name, and commands take a file name that "
           "begins with \"-\" for an option";
  }
  if (const std::string_view why = out_of_folder_reason(name); !why.empty()) {
    return std::string(why) + "; the run names its files by the model name, in the folder it runs in";
  }
  const std::string_view first8 = name.substr(0, 8);
  const std::size_t blank = first8.find(' ');
  if (blank != std::string_view::npos && first8.find_first_not_of(' ', blank) != std::string_view::npos) {
    return "has a blank followed by other characters within its first 8; the run names its files by the first 8 "
           "characters up to the first blank and refuses such a name";
  }
  return {};
}

}  // namespace tna::tools
