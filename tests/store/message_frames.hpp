// The framed messages of printed output as the store tests compare them:
// every frame's printed lines, and the frame one message should print, each
// with its counter line blanked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frame/messages.hpp"
#include "tests/frame/frame_fixture.hpp"

namespace tna::testing {

// The printed lines of every framed message, counter line blanked.
inline std::vector<std::vector<std::string>> printed_frames(const std::string& output) {
  std::vector<std::vector<std::string>> out;
  const std::vector<std::string> lines = split_lines(output);
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k + 1].find("| MESSAGE") == std::string::npos) continue;
    std::vector<std::string> f;
    std::size_t j = k;
    for (; j < lines.size(); ++j) {
      f.push_back(lines[j]);
      if (j > k + 1 && lines[j].rfind("@---", 0) == 0) break;
    }
    if (j + 1 < lines.size()) f.push_back(lines[j + 1]);
    f[1] = "";
    out.push_back(f);
    k = j;
  }
  return out;
}

// The frame of one SETERX or ERRNEW message, counter line blanked.
inline std::vector<std::string> frame_of(FrameKind kind, std::string_view text, int title, int number,
                                         std::string_view routine) {
  std::vector<std::string> f = message_frame_lines(kind, text, title, number, routine, 1, false);
  f[1] = "";
  return f;
}

}  // namespace tna::testing
