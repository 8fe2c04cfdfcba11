// Progress monitor file: header, rows by PRGFBK and block, the EXIT line.
#include "frame/monitor.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/seams.hpp"
#include "frame_fixture.hpp"
#include "runtime/clock.hpp"
#include "runtime/units.hpp"
#include "tests/support/file_that_cannot_grow.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = row.find(',', start);
    out.push_back(row.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

class MonitorTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    set_clock_for_tests([] { return LocalDateTime{2026, 5, 5, 12, 34, 56, 0}; });
    SLDINC();
    gcc_setsolver("TRTH");
    gcc_setmodule("SLCRNC");
    GLOR.TIMEND = 100.0;
  }
  void TearDown() override {
    set_clock_for_tests({});
    FrameFixture::TearDown();
  }
  std::vector<std::string> lines() { return split_lines(read_file("TEST.MON")); }
  static void step(const char* block, int stepct, int loopct, double timen) {
    gcc_setopblok(block);
    GLOI.STEPCT = stepct;
    GLOI.LOOPCT = loopct;
    GLOR.TIMEN = timen;
    PRMUPD();
  }
};

TEST_F(MonitorTest, HeaderOfThermalAndFluidModels) {
  const std::string thermal = prm_header(false);
  const std::string fluid = prm_header(true);
  EXPECT_EQ(thermal.size(), 315u);
  EXPECT_EQ(fluid.size(), 451u);
  const std::vector<std::size_t> thermal_widths = {8, 6, 6, 6, 22, 22, 22, 10, 10, 10, 22, 22, 22, 22, 22, 22, 22, 22};
  const auto f = fields_of(thermal);
  ASSERT_EQ(f.size(), thermal_widths.size());
  for (std::size_t k = 0; k < f.size(); ++k) EXPECT_EQ(f[k].size(), thermal_widths[k]) << f[k];
  EXPECT_EQ(thermal.substr(0, 30 + 22), "RealTime,Status,MODULE,SOLVER,                 TIMEN");
  EXPECT_EQ(f.back(), std::string(16, ' ') + "INBALR");
  const auto ff = fields_of(fluid);
  ASSERT_EQ(ff.size(), 26u);
  EXPECT_EQ(ff[10], "    SUMTHL");
  EXPECT_EQ(ff[13], "    NLOOPH");
  EXPECT_EQ(ff[16], std::string(16, ' ') + "FRLXCC");
  EXPECT_EQ(ff[19], std::string(16, ' ') + "RELXMA");
}

TEST_F(MonitorTest, TransientRowsFollowPrgfbkAndTheLastStepEnds) {
  GLOI.PRGFBK = 2;
  prm_open("TEST.MON");
  step("VARIABLES1", 0, 1, 0.0);  // a transient does not report from the first variables block
  for (int s = 1; s <= 4; ++s) step("VARIABLES2", s, 1, 20.0 * s);
  step("VARIABLES2", 5, 1, 100.0);  // reaches TIMEND although 5 is not a multiple of 2
  prm_close();
  PRMUPD();  // closed: nothing more
  const auto l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], prm_header(false));
  EXPECT_EQ(l[1].substr(0, 16), "12:34:56,   SOL,");
  EXPECT_EQ(fields_of(l[1])[7], "         2");
  EXPECT_EQ(fields_of(l[2])[7], "         4");
  EXPECT_EQ(l[3].substr(0, 16), "12:34:56,   END,");
  EXPECT_EQ(fields_of(l[3])[7], "         5");
  EXPECT_EQ(l[1].size(), 315u);
  EXPECT_EQ(l[4], "12:34:56,  EXIT");
}

TEST_F(MonitorTest, RowFieldsAndBlankModule) {
  GLOI.PRGFBK = 1;
  gcc_setmodule("");
  GLOR.TIMEND = 6050.2470703125;
  GLOR.RELXCC = 0.0012;
  GLOR.RELXCA = 0.01;
  GLOI.NLOOP = 500;
  const std::uint64_t undefined_low = 2147483647u | (std::uint64_t{0x40000000} << 32);
  std::memcpy(&GLOR.DTIMEU, &undefined_low, sizeof GLOR.DTIMEU);
  prm_open("TEST.MON");
  step("VARIABLES2", 12, 3, 6050.2470703125);
  const std::string zero = " 0.000000000000000E+00";
  std::string expected = "12:34:56,   END,,  TRTH, 6.050247070312500E+03, 6.050247070312500E+03," + zero +
                         ",        12,         3,       500, 1.200000000000000E-03, 1.000000000000000E-02";
  for (int k = 0; k < 6; ++k) expected += "," + zero;
  EXPECT_EQ(lines().at(1), expected);
}

TEST_F(MonitorTest, SteadySolutionsReportFromBothBlocks) {
  GLOI.PRGFBK = 2;
  gcc_setsolver("SSTH");
  prm_open("TEST.MON");
  for (int it = 1; it <= 4; ++it) step("VARIABLES1", 0, it, 0.0);  // rows at 2 and 4
  step("VARIABLES2", 1, 4, 0.0);                                   // a steady step always ends
  const auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(fields_of(l[1])[1], "   SOL");
  EXPECT_EQ(fields_of(l[1])[8], "         2");
  EXPECT_EQ(fields_of(l[2])[8], "         4");
  EXPECT_EQ(fields_of(l[3])[1], "   END");
  EXPECT_EQ(fields_of(l[3])[3], "  SSTH");
}

TEST_F(MonitorTest, FluidModelCountersAndColumns) {
  FLAGS.NumFluidNodes = 3;
  GLOI.PRGFBK = 3;
  gcc_setsolver("SSFL");
  prm_open("TEST.MON");
  GLOI.SUMFLL = 6;  // a multiple of PRGFBK although LOOPCT is not
  step("VARIABLES1", 0, 1, 0.0);
  GLOI.SUMFLL = 7;
  GLOI.SUMTHL = 9;
  step("VARIABLES1", 0, 1, 0.0);
  GLOI.SUMTHL = 10;
  step("VARIABLES1", 0, 1, 0.0);  // nothing due
  const auto l = lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].size(), 451u);
  EXPECT_EQ(l[1].size(), 451u);
  EXPECT_EQ(fields_of(l[1])[12], "         6");
  EXPECT_EQ(fields_of(l[2])[10], "         9");
}

TEST_F(MonitorTest, MonitorOffWritesHeaderAndExitOnly) {
  GLOI.PRGFBK = 0;
  prm_open("TEST.MON");
  for (int s = 1; s <= 3; ++s) step("VARIABLES2", s, 1, 100.0);
  step("UNKNOWN", 4, 1, 100.0);  // the monitor is off: the block name is not even looked at
  prm_close();
  prm_close();  // once only
  const auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], "12:34:56,  EXIT");
}

// The monitor's writes are checked like every other output's: a line that
// cannot be written (here a file that cannot grow, or one that becomes
// /dev/full: a disk that is full) is a message naming the file and the
// system's reason, and the run ends with exit status 1. During the run the
// message is fatal and nothing more goes to the file; at the end of the run
// the close-down goes on and the run still ends with exit status 1.
class MonitorWriteFailure : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    capture_print();
    make_run_end_throw();
    GLOI.PRGFBK = 1;
  }
  // The texts of the printed frames, their lines joined without labels.
  std::string framed() {
    std::string flat;
    for (const std::string& line : split_lines(printed())) {
      if (line.rfind("@", 0) == 0 && line.size() > 27) flat += line.substr(27);
    }
    return flat;
  }
  // The monitor's unit now writes to a full disk.
  static void disk_fills() { ASSERT_EQ(io::unit_open(kUnitMonitor, "/dev/full", io::Form::Formatted, "UNKNOWN"), 0); }
};

TEST_F(MonitorWriteFailure, AHeaderThatCannotBeWrittenEndsTheRun) {
  const FileThatCannotGrow full;
  ASSERT_TRUE(full.ok());
  std::filesystem::create_symlink(full.path(), "FULL.MON");
  EXPECT_EQ(run_end_status([] { prm_open("FULL.MON"); }), 1);
  EXPECT_NE(framed().find("Cannot write the progress-monitor file FULL.MON: operation not permitted"),
            std::string::npos)
      << printed();
  EXPECT_FALSE(prm_is_open());
}

TEST_F(MonitorWriteFailure, ARowThatCannotBeWrittenEndsTheRunAndNothingFollowsIt) {
  prm_open("TEST.MON");
  disk_fills();
  EXPECT_EQ(run_end_status([] { step("VARIABLES2", 1, 1, 10.0); }), 1);
  EXPECT_NE(framed().find("Cannot write the progress-monitor file TEST.MON: no space left on device"),
            std::string::npos)
      << printed();
  EXPECT_NE(framed().find("Writing a row of the progress monitor"), std::string::npos) << printed();
  EXPECT_FALSE(prm_is_open());
  EXPECT_EQ(lines().size(), 1u);  // the header; no last line glued to a lost row
}

TEST_F(MonitorWriteFailure, ALastLineThatCannotBeWrittenMakesTheEndOfTheRunAFailure) {
  bool library_closed = false;
  frame_seams().hdf5_close = [&library_closed] { library_closed = true; };
  prm_open("TEST.MON");
  disk_fills();
  EXPECT_EQ(run_end_status([] { SUCCES(); }), 1);
  EXPECT_NE(framed().find("Cannot write the progress-monitor file TEST.MON: no space left on device"),
            std::string::npos)
      << printed();
  EXPECT_NE(framed().find("Writing the last line of the progress monitor"), std::string::npos) << printed();
  EXPECT_TRUE(library_closed);  // the rest of the close-down
}

TEST(MonitorRowTest, RealAndIntegerFields) {
  struct Case {
    double value;
    const char* text;
  };
  const Case reals[] = {{0.0, " 0.000000000000000E+00"},     {-0.0, " 0.000000000000000E+00"},
                        {1.0, " 1.000000000000000E+00"},     {-273.15, "-2.731500000000000E+02"},
                        {1e-300, " 1.000000000000000E-300"}, {1.5e100, " 1.500000000000000E+100"}};
  for (const Case& c : reals) {
    std::string row = "X";
    addrealdptolist(row, c.value);
    EXPECT_EQ(row, std::string("X,") + (std::string(c.text).size() > 22 ? std::string(c.text).substr(1) : c.text))
        << c.value;
  }
  std::string row = "X  ";
  addinttolist(row, 2147483647);
  addinttolist(row, -2147483647);
  addstrtolist(row, "   ");
  addstrtolist(row, "Y");
  EXPECT_EQ(row, "X,2147483647,**********,,Y");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
