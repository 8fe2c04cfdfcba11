// Reading what a run wrote: a whole file as text, or its lines, both as
// bytes (a carriage return stays); a file that cannot be opened reads as
// empty. And the texts of the message frames of a printed output, to find a
// message in.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tna::testing {

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The texts of the message frames of a printed output, their labels and
// blanks left out: a frame breaks a long text into lines.
inline std::string framed_texts(const std::string& printed) {
  std::istringstream lines(printed);
  std::string flat;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("@", 0) != 0 || line.size() <= 27) continue;
    for (const char c : line.substr(27))
      if (c != ' ') flat += c;
  }
  return flat;
}

// A message's text as framed_texts finds it: without blanks, and without the
// "@" that starts a new line of the frame.
inline std::string without_blanks(std::string s) {
  std::erase(s, ' ');
  std::erase(s, '@');
  return s;
}

}  // namespace tna::testing
