// The per-case files that follow a run's solutions (the GFF file and the
// per-case TMD file): one rule decides when a new file begins, so that while
// both are written their files always start at the same output time.
//
// A new file begins at the first output time of the program run, at the first
// output time of every later case, and within one case whenever the time does
// not lie after the previous output time (a solution that starts again). The
// first file of a case is <base><extension>, the next ones of the same case
// <base><extension>2, 3, ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

class CaseFileSequence {
 public:
  // Whether the output time `time` of case `case_number` begins a new file.
  bool begins_file(std::int32_t case_number, double time) const {
    return case_number > previous_case_ || (case_number == previous_case_ && previous_time_ >= time);
  }
  // Whether a file of the sequence was started (and is the current one).
  bool has_file() const { return previous_case_ >= 0; }
  // Counts the new file of case `case_number`: 1 when the case number rose,
  // else one more than the current file.
  void count_file(std::int32_t case_number) { count_ = case_number > previous_case_ ? 1 : count_ + 1; }
  // The name of file `count` of a case: the base without trailing blanks,
  // the extension and, from the second file of a case on, the file's number.
  static std::string name_of(std::string_view base, std::string_view extension, std::int32_t count) {
    std::string name(text_trimmed(base));
    name += extension;
    if (count > 1) name += std::to_string(count);
    return name;
  }
  // Records the output time just written.
  void written(std::int32_t case_number, double time) {
    previous_case_ = case_number;
    previous_time_ = time;
  }
  std::int32_t count() const { return count_; }

 private:
  std::int32_t previous_case_ = -1;
  double previous_time_ = -1.0e20;
  std::int32_t count_ = 0;
};

}  // namespace tna
