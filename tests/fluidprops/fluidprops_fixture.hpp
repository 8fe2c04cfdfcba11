// Fixture for the property library: records every report instead of printing
// it, and sets TABS and PABS.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluidprops/dispatch.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"

namespace tna::testing {

struct Report {
  std::string text;  // as reported, trailing blanks included
  int severity;
  int number;
  std::string routine;
  std::string trimmed() const { return std::string(text_trimmed(text)); }
};

inline std::vector<Report>& recorded_reports() {
  static std::vector<Report> reports;
  return reports;
}

inline void record_report(std::string_view text, int severity, int number, std::string_view routine,
                          std::int32_t /*node*/) {
  recorded_reports().push_back({std::string(text), severity, number, std::string(routine)});
}

class PropertyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_reset_for_tests();
    recorded_reports().clear();
    fluidprops::set_reporter(record_report);
    fluidprops::reset_dispatch();
    GLOR.TABS = 0.0;
    GLOR.PABS = 0.0;
  }
  void TearDown() override {
    fluidprops::reset_reporter();
    fluidprops::reset_dispatch();
    frame_reset_for_tests();
  }
  static std::vector<Report>& reports() { return recorded_reports(); }
  // The one report made since the last clear (fails the test otherwise).
  static Report only_report() {
    EXPECT_EQ(reports().size(), 1u);
    Report r = reports().empty() ? Report{} : reports().front();
    reports().clear();
    return r;
  }
  static bool quiet() {
    const bool none = reports().empty();
    reports().clear();
    return none;
  }
};

// The single-precision value of a decimal, widened.
inline double held(float v) { return static_cast<double>(v); }

}  // namespace tna::testing
