// The frozen table: format cases with the reference run time's output,
// captured once (tests/data/format/cases.txt), so the main behaviour is
// checked on every machine, with or without a Fortran compiler.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/format.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

using namespace ::tna::io;  // NOLINT(google-build-using-namespace)
namespace {

// One value to write: kind selects the field that is used, with 'I' for i, 'R' for r, 'T' for t,
// and any other kind for l.
struct TableItem {
  char kind = 'I';
  std::int64_t i = 0;
  double r = 0.0;
  std::string t;
  bool l = false;
};

// One case, from its "format" line to "end". line is the file line of "format" and is used in
// messages. open_last is set when the last expected record carried a trailing "<<".
struct TableCase {
  int line = 0;
  std::string fmt;
  std::vector<TableItem> items;
  bool advance = true;
  std::vector<std::string> records;
  bool open_last = false;
};

// Reads the table; a malformed line fails the test with its number.
std::vector<TableCase> read_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<TableCase> cases;
  TableCase cur;
  std::string line;
  int n = 0;
  // Reports the current line number and its text but does not stop the reading. Each caller
  // continues so that the line is skipped.
  auto bad = [&](const char* why) { ADD_FAILURE() << path << ":" << n << ": " << why << ": " << line; };
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("format ", 0) == 0) {
      // A new "format" line discards any case that was not closed by "end".
      cur = TableCase{};
      cur.line = n;
      cur.fmt = line.substr(7);
    } else if (line.rfind("item I ", 0) == 0) {
      cur.items.push_back({'I', std::strtoll(line.c_str() + 7, nullptr, 10), 0.0, {}, false});
    } else if (line.rfind("item R ", 0) == 0) {
      // The real is read from the hex digits of its bit pattern, so the value is bit exact. Only
      // the first 16 characters after "item R " are parsed.
      const std::uint64_t bits = std::strtoull(line.substr(7, 16).c_str(), nullptr, 16);
      cur.items.push_back({'R', 0, std::bit_cast<double>(bits), {}, false});
    } else if (line.rfind("item L ", 0) == 0) {
      // Any character but 'T' after "item L ", or none at all, gives false.
      cur.items.push_back({'L', 0, 0.0, {}, line.size() > 7 && line[7] == 'T'});
    } else if (line.rfind("item T ", 0) == 0) {
      const std::size_t colon = line.find(':', 7);
      if (colon == std::string::npos) {
        bad("text item without its length");
        continue;
      }
      const std::size_t len = std::strtoul(line.c_str() + 7, nullptr, 10);
      // Checks the stated length so that stripped trailing blanks are caught. For example, "item T
      // 3:ab " passes with 3 characters after the colon, while "item T 3:ab" fails.
      if (line.size() - colon - 1 != len) {
        bad("text item of another length than stated (trailing blanks lost?)");
        continue;
      }
      cur.items.push_back({'T', 0, 0.0, line.substr(colon + 1), false});
    } else if (line == "advance no") {
      cur.advance = false;
    } else if (line.rfind("rec |", 0) == 0 && line.back() == '|') {
      // Drops "rec |" and the closing '|', so blanks at either end of the record are kept.
      cur.records.push_back(line.substr(5, line.size() - 6));
    } else if (line == "end") {
      if (!cur.records.empty()) {
        std::string& last = cur.records.back();
        // A record ending in "<<" loses those two characters, and the case then expects the last
        // record to be left open.
        if (last.size() >= 2 && last.compare(last.size() - 2, 2, "<<") == 0) {
          last.resize(last.size() - 2);
          cur.open_last = true;
        }
      }
      cases.push_back(std::move(cur));
      cur = TableCase{};
    } else {
      bad("unknown line");
    }
  }
  return cases;
}

TEST(FormatTable, MatchesTheReferenceOutput) {
  const std::string path = std::string(TNA_TEST_DATA_DIR) + "/format/cases.txt";
  const std::vector<TableCase> cases = read_table(path);
  // Keeps a missing or cut-off table from passing with no cases checked, because read_table only
  // adds failures.
  ASSERT_GT(cases.size(), 150u);
  for (const TableCase& c : cases) {
    std::vector<Item> items;
    for (const TableItem& t : c.items) {
      switch (t.kind) {
        case 'I': items.emplace_back(static_cast<long long>(t.i)); break;
        case 'R': items.emplace_back(t.r); break;
        case 'T': items.emplace_back(std::string_view(t.t)); break;
        default: items.emplace_back(t.l); break;
      }
    }
    const WriteResult r = format_write(c.fmt, items, c.advance);
    std::ostringstream where;
    where << path << ":" << c.line << " format " << c.fmt;
    // An error status from the writer ends the whole test at the first rejected case.
    ASSERT_EQ(r.status, kOk) << where.str() << ": " << r.error;
    EXPECT_EQ(r.records, c.records) << where.str();
    EXPECT_EQ(r.open_last, c.open_last) << where.str();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
