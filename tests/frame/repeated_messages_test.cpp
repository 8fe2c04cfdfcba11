// Repeated messages: each kind (routine and number) is printed in full the
// first TNA_WARNING_LIMIT times (20 unless set) within one solution, the rest
// counted and reported in one line per kind when the solution ends, when the
// next one starts or when the run closes down; the message counter stays
// exact.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame_fixture.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Sets or removes the variable for one test, and reads it afresh.
class WarningLimitVariable {
 public:
  explicit WarningLimitVariable(const char* value) {
    if (const char* old = std::getenv(kWarningLimitVariable)) saved_ = old;
    if (value != nullptr) {
      ::setenv(kWarningLimitVariable, value, 1);
    } else {
      ::unsetenv(kWarningLimitVariable);
    }
    messages_reset_for_tests();
  }
  ~WarningLimitVariable() {
    if (saved_) {
      ::setenv(kWarningLimitVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(kWarningLimitVariable);
    }
    messages_reset_for_tests();
  }
  WarningLimitVariable(const WarningLimitVariable&) = delete;
  WarningLimitVariable& operator=(const WarningLimitVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

class RepeatedMessages : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    make_run_end_throw();
    capture_print();
    GLOI.MLEVEL = 0;
    GLOR.TIMEN = 12.5;
    // Thermal node 7 has index 1 (its location: "Node 7 in main model").
    FLAGS.NumThermalNodes = 1;
    GarCounts counts;
    counts.NumThermalNodes = 1;
    gar_allocate(counts);
    gar_thermalnodenums(1) = 7;
  }

  // How many frames the output holds with the given reference line.
  std::int64_t frames_of(std::string_view routine, int number) {
    const std::string reference = "@     Reference..........: (" + std::string(routine) + ", " +
                                  std::string(number < 10 ? "  " : " ") + std::to_string(number) + ")";
    std::int64_t n = 0;
    for (const std::string& line : split_lines(printed())) n += line == reference ? 1 : 0;
    return n;
  }
  // The lines that are not part of a frame.
  std::vector<std::string> plain_lines() {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(printed()))
      if (line.rfind("@", 0) != 0) out.push_back(line);
    return out;
  }
};

void warnings(int count, std::string_view routine, int number, std::int64_t node = 0) {
  for (int k = 0; k < count; ++k) seterx_at_node("Value out of range@", 2, number, routine, node);
}

TEST_F(RepeatedMessages, EachKindPrintsTwentyTimesPerSolutionAndCountsTheRest) {
  WarningLimitVariable unset(nullptr);
  {
    SolutionMessageScope solution;
    warnings(25, "PKT15 ", 1);
    warnings(3, "PKT15", 2);
    warnings(10, "VLT02", 1, 1);
    GLOR.TIMEN = 30.0;
    warnings(12, "VLT02", 1, 1);
    EXPECT_EQ(frames_of("PKT15 ", 1), 20);
    EXPECT_TRUE(plain_lines().empty());  // the counts come at the end
  }
  EXPECT_EQ(frames_of("PKT15 ", 1), 20);
  EXPECT_EQ(frames_of("PKT15", 2), 3);
  EXPECT_EQ(frames_of("VLT02", 1), 20);
  EXPECT_EQ(seterx_message_count(), 50);
  EXPECT_EQ(plain_lines(),
            (std::vector<std::string>{
                " 5 further messages of this kind (PKT15, 1) not printed; last at time 12.5",
                " 2 further messages of this kind (VLT02, 1) not printed; last at node 7 in main model, time 30"}));
  // The next solution starts afresh; the frames keep their exact numbers.
  capture_print();
  {
    SolutionMessageScope solution;
    warnings(21, "PKT15", 1);
  }
  EXPECT_EQ(frames_of("PKT15", 1), 20);
  EXPECT_NE(printed().find(" | MESSAGE   70 |-"), std::string::npos);
  EXPECT_EQ(plain_lines(),
            (std::vector<std::string>{" 1 further message of this kind (PKT15, 1) not printed; last at time 30"}));
}

TEST_F(RepeatedMessages, MessagesOutsideSolutionsAreCountedUntilTheNextSolutionOrTheCloseDown) {
  WarningLimitVariable unset(nullptr);
  warnings(22, "FGEIND", 5, 1);
  {
    SolutionMessageScope solution;
    EXPECT_EQ(plain_lines(),
              (std::vector<std::string>{" 2 further messages of this kind (FGEIND, 5) not printed; last at node 7 "
                                        "in main model, time 12.5"}));
    {
      SolutionMessageScope nested;  // belongs to the outer solution
      warnings(21, "XRHO", 3);
    }
    EXPECT_EQ(plain_lines().size(), 1u);
    GLOR.TIMEN = std::numeric_limits<double>::quiet_NaN();
    warnings(1, "XRHO", 3);
  }
  EXPECT_EQ(plain_lines().back(), " 2 further messages of this kind (XRHO, 3) not printed");
  capture_print();
  GLOR.TIMEN = 4.0;
  warnings(24, "XCP", 1);
  EXPECT_EQ(run_end_status([] { SUCCES(); }), 0);
  EXPECT_EQ(plain_lines(),
            (std::vector<std::string>{" 4 further messages of this kind (XCP, 1) not printed; last at time 4"}));
}

// A run that ends inside a solution prints its counts after the fatal frame,
// before the close-down; the solution's end then has nothing left to print.
// A fatal message is printed whatever its kind's count.
TEST_F(RepeatedMessages, AFatalEndInsideASolutionStillPrintsTheCounts) {
  WarningLimitVariable unset(nullptr);
  make_run_end_throw();
  const int status = run_end_status([] {
    SolutionMessageScope solution;
    warnings(23, "FLTNTS", 9, 1);
    fatal_message("FLTNTS: The end@", 9, "FLTNTS");
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(frames_of("FLTNTS", 9), 21);
  const std::vector<std::string> lines = split_lines(printed());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "@" + std::string(70, '-'));  // the fatal frame's last rule ...
  EXPECT_EQ(lines.back(),                                          // ... its closing blank line, then the count
            " 3 further messages of this kind (FLTNTS, 9) not printed; last at node 7 in main model, time 12.5");
}

TEST_F(RepeatedMessages, MessagesThatMlevelFiltersAreNotHeldBack) {
  WarningLimitVariable unset(nullptr);
  GLOI.MLEVEL = 2;
  {
    SolutionMessageScope solution;
    warnings(30, "PKT15", 1);
  }
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(seterx_message_count(), 30);
}

// A caller may ask before it builds a costly text: the answer is yes exactly
// where SETERX would print nothing, and the message is then counted as SETERX
// counts it.
TEST_F(RepeatedMessages, ACostlyTextIsSkippedOnlyWhereSeterxWouldPrintNothing) {
  WarningLimitVariable unset(nullptr);
  {
    SolutionMessageScope solution;
    for (int k = 0; k < 20; ++k) {
      EXPECT_FALSE(seterx_skips(2, 1, "PKT15", 1));
      warnings(1, "PKT15", 1, 1);
    }
    EXPECT_EQ(seterx_message_count(), 20);
    EXPECT_TRUE(seterx_skips(2, 1, "PKT15 ", 1));
    EXPECT_TRUE(seterx_skips(3, 1, "PKT15", 1));
    EXPECT_FALSE(seterx_skips(4, 1, "PKT15", 1));  // a fatal message is always printed
    EXPECT_FALSE(seterx_skips(2, 2, "PKT15", 1));  // another kind
    GLOI.MLEVEL = 2;
    EXPECT_TRUE(seterx_skips(2, 2, "PKT15", 1));  // filtered: counted, never held back
    GLOI.MLEVEL = 0;
    EXPECT_EQ(seterx_message_count(), 23);
  }
  EXPECT_EQ(frames_of("PKT15", 1), 20);
  EXPECT_EQ(plain_lines(), (std::vector<std::string>{" 2 further messages of this kind (PKT15, 1) not printed; "
                                                     "last at node 7 in main model, time 12.5"}));
}

// A warning given once per node: its first message at each node is printed,
// later ones at a node it was given for are counted as held back (the count
// line names the last); a new solution gives it afresh, no limit gives every
// one and a filtered one is counted, never held back.
TEST_F(RepeatedMessages, AWarningGivenOncePerNodeCountsItsRepeatsAtThatNode) {
  const auto give = [](std::int64_t node) {
    if (!seterx_once_per_node(2, 5, "FSTCHK", node)) seterx_at_node("Vapour superheated@", 2, 5, "FSTCHK", node);
  };
  {
    WarningLimitVariable unset(nullptr);
    {
      SolutionMessageScope solution;
      for (const std::int64_t node : {2, 1, 2, 2, 1, 3, 1}) give(node);
      EXPECT_EQ(frames_of("FSTCHK", 5), 3);  // nodes 2, 1 and 3, once each
      EXPECT_TRUE(plain_lines().empty());
      EXPECT_EQ(seterx_message_count(), 7);
    }
    EXPECT_EQ(plain_lines(), (std::vector<std::string>{" 4 further messages of this kind (FSTCHK, 5) not printed; "
                                                       "last at node 7 in main model, time 12.5"}));
    capture_print();
    {
      SolutionMessageScope next;
      give(1);
      EXPECT_EQ(frames_of("FSTCHK", 5), 1);
    }
    EXPECT_TRUE(plain_lines().empty());
    GLOI.MLEVEL = 2;
    EXPECT_TRUE(seterx_once_per_node(2, 5, "FSTCHK", 1));
    EXPECT_TRUE(seterx_once_per_node(2, 5, "FSTCHK", 1));
    GLOI.MLEVEL = 0;
    EXPECT_FALSE(seterx_once_per_node(2, 5, "FSTCHK", 1));  // the filtered ones noted nothing
    EXPECT_FALSE(seterx_once_per_node(4, 5, "FSTCHK", 1));  // a fatal message is always given
  }
  WarningLimitVariable none("0");
  capture_print();
  {
    SolutionMessageScope solution;
    for (int k = 0; k < 3; ++k) give(1);
  }
  EXPECT_EQ(frames_of("FSTCHK", 5), 3);
  EXPECT_TRUE(plain_lines().empty());
}

TEST_F(RepeatedMessages, TheVariableSetsTheLimitAndZeroLiftsIt) {
  struct Case {
    const char* value;
    std::int64_t printed;
  };
  for (const Case& c : {Case{"3", 3}, Case{"0", 40}, Case{" 25 ", 25}, Case{"", 20}, Case{"ten", 20}}) {
    SCOPED_TRACE(c.value);
    WarningLimitVariable limit(c.value);
    capture_print();
    {
      SolutionMessageScope solution;
      warnings(40, "PKT15", 1);
      EXPECT_EQ(seterx_skips(2, 1, "PKT15", 0), c.printed < 40);
    }
    EXPECT_EQ(frames_of("PKT15", 1), c.printed);
    const std::vector<std::string> lines = plain_lines();
    if (c.printed == 40) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].substr(0, 1 + std::to_string(41 - c.printed).size()), " " + std::to_string(41 - c.printed));
    }
  }
}

TEST(WarningLimit, OnlyAWholeNumberIsAValue) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"20", 20},
      {"0", 0},
      {"  7\t", 7},
      {"", kDefaultWarningLimit},
      {"   ", kDefaultWarningLimit},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"5 5", std::nullopt},
      {"none", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_warning_limit(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
