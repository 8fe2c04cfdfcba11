// The lines of docs/parameter-cases.md that read a case CSV into a table with
// pandas, run as the docs say (Debian's /usr/bin/python3, which
// scripts/setup.sh gives pandas) on the CSV of the kit model COOL1: one
// node of 1000 J/K at 100 degC cooling through 2 W/K to a boundary at 0 degC,
// so T1 = T0 exp(-t / 500 s).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kit_model_run.hpp"
#include "tests/support/command_output.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

TEST(CaseCsvWithPandas, TheDocsLinesGiveOneColumnPerHeadAndARowPerOutputTime) {
  int status = 0;
  command_output("/usr/bin/python3 -c 'import pandas'", status);
  if (status != 0) {
    std::printf("NOTICE: /usr/bin/python3 has no pandas (bash scripts/setup.sh installs it); skipped\n");
    GTEST_SKIP() << "python3-pandas not installed";
  }
  const ModelRun r = run_model("kit_cool1", "COOL1",
                               {{"COOL1.PAR",
                                 "$PARAMETERS, CSV_ENTITIES=(TIMEN,T1)\n"
                                 "!INITIAL='HALF'\n"
                                 "CHANGE T1=50\n"}},
                               "_pandas");
  ASSERT_EQ(r.exit_status, 0) << printed(r);
  // The docs' two lines, then the table as plain numbers.
  const std::string script =
      "import pandas as pd\n"
      "cases = pd.read_csv(\"COOL1_PAR.csv\", skiprows=2)\n"
      "print(\"|\".join(cases.columns))\n"
      "for _, row in cases.iterrows():\n"
      "    print(int(row[\"Parameter case number\"]), repr(float(row[\"TIMEN\"])), repr(float(row[\"T1\"])))\n";
  std::FILE* f = std::fopen((r.dir / "read_cases.py").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  const std::string out = command_output("cd '" + r.dir.string() + "' && /usr/bin/python3 read_cases.py", status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream in(out);
  std::string heads;
  std::getline(in, heads);
  EXPECT_EQ(heads, "Parameter case number|Parameter case name|Time|TIMEN|T1");
  // The base run from 100 degC and the case from 50, each 0..1000 s every 100 s.
  std::vector<int> rows_of_case(2, 0);
  int c = 0;
  double t = 0.0, temperature = 0.0;
  while (in >> c >> t >> temperature) {
    ASSERT_TRUE(c == 0 || c == 1) << c;
    const double start = c == 0 ? 100.0 : 50.0;
    EXPECT_NEAR(t, 100.0 * rows_of_case[static_cast<std::size_t>(c)], 1e-6);
    EXPECT_NEAR(temperature, start * std::exp(-t / 500.0), 1e-3) << "case " << c << ", t = " << t;
    ++rows_of_case[static_cast<std::size_t>(c)];
  }
  EXPECT_EQ(rows_of_case, (std::vector<int>{11, 11})) << out;
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
