// The problems of a refused description as the writers print them: one line
// each, "<tool>: <problem>", and after the first kShownProblems one closing
// line that counts the rest, so that a description with a million wrong
// values gives a screenful rather than a million lines.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tna::tools {

inline constexpr std::size_t kShownProblems = 20;

inline void print_problems(std::ostream& err, std::string_view tool, const std::vector<std::string>& problems) {
  const std::size_t shown = problems.size() <= kShownProblems ? problems.size() : kShownProblems;
  for (std::size_t k = 0; k < shown; ++k) err << tool << ": " << problems[k] << '\n';
  if (const std::size_t rest = problems.size() - shown; rest > 0) {
    err << tool << ": \u2026 and " << rest << " more problem" << (rest == 1 ? "" : "s") << '\n';
  }
}

}  // namespace tna::tools
