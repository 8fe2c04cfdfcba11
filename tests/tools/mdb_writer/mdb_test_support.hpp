// Helpers for the model-data writer tests: read a written file back record by
// record through the runtime's numbered units and decode payload fields.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "tools/mdb_writer/mdb_writer.hpp"

namespace tna::testing {

using namespace ::tna::mdb;  // NOLINT(google-build-using-namespace)

inline constexpr int kReadUnit = 77;

struct ReadRecord {
  int status = 0;
  std::vector<std::byte> bytes;
};

// Reads every record until the end of the file or the first failure (which is
// kept as the last element with its status).
inline std::vector<ReadRecord> read_records(const std::string& path) {
  std::vector<ReadRecord> out;
  EXPECT_EQ(io::unit_open(kReadUnit, path, io::Form::Unformatted, "OLD"), io::kOk) << path;
  std::vector<std::byte> buf(1 << 22);
  for (;;) {
    std::int64_t len = 0;
    const int st = io::unit_read_record(kReadUnit, buf, &len);
    if (st == io::kEnd) break;
    ReadRecord r;
    r.status = st;
    if (st == io::kOk) r.bytes.assign(buf.begin(), buf.begin() + len);
    out.push_back(std::move(r));
    if (st != io::kOk) break;
  }
  io::unit_close(kReadUnit);
  return out;
}

inline std::int32_t i32(const std::vector<std::byte>& b, std::size_t word) {
  std::uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(b.at(4 * word + static_cast<std::size_t>(k))) << (8 * k);
  return static_cast<std::int32_t>(u);
}

inline std::vector<std::int32_t> ints(const std::vector<std::byte>& b) {
  std::vector<std::int32_t> v;
  for (std::size_t k = 0; k < b.size() / 4; ++k) v.push_back(i32(b, k));
  return v;
}

inline std::uint64_t u64(const std::vector<std::byte>& b, std::size_t index) {
  std::uint64_t u = 0;
  for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(b.at(8 * index + static_cast<std::size_t>(k))) << (8 * k);
  return u;
}

inline std::vector<double> reals(const std::vector<std::byte>& b) {
  std::vector<double> v;
  for (std::size_t k = 0; k < b.size() / 8; ++k) v.push_back(std::bit_cast<double>(u64(b, k)));
  return v;
}

inline std::string text(const std::vector<std::byte>& b, std::size_t first = 0, std::size_t n = std::string::npos) {
  std::string s;
  for (std::size_t k = first; k < b.size() && (n == std::string::npos || k < first + n); ++k) {
    s.push_back(static_cast<char>(b[k]));
  }
  return s;
}

// A scratch directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / ("mdb_writer_" + std::string(info->test_suite_name()) + "_" +
                                                      info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A small valid model: main model "SMALL" with `n` nodes numbered 10, 20, ...
// and a chain of linear conductors between neighbours.
inline ModelDescription chain_model(int n) {
  ModelDescription d;
  d.model_name = "SMALL";
  for (int i = 1; i <= n; ++i) {
    ThermalNode nd;
    nd.number = 10 * i;
    nd.label = "NODE " + std::to_string(i);
    nd.T = 20.0 + i;
    nd.C = 100.0 * i;
    d.main.nodes.push_back(nd);
  }
  for (int i = 1; i < n; ++i) d.main.linear.push_back({10 * i, 10 * (i + 1), 0.5 * i, 'A'});
  return d;
}

// A node-copy group, built step by step (nested brace lists of these trip
// GCC 12's uninitialised-use warnings).
inline NodeCopyGroup copy_group(const NodeRef& source, std::initializer_list<NodeRef> destinations) {
  NodeCopyGroup g;
  g.source = source;
  for (const NodeRef& r : destinations) g.destinations.push_back(r);
  return g;
}

// Reads the item that starts at record r: returns its data record and moves r past it.
inline const ReadRecord& item_at(const std::vector<ReadRecord>& recs, std::size_t& r, std::int32_t id,
                                 std::int32_t type, std::int32_t length) {
  const ReadRecord& h = recs.at(r);
  EXPECT_EQ(h.bytes.size(), 16u) << "record " << r;
  EXPECT_EQ(ints(h.bytes), (std::vector<std::int32_t>{id, type, length, 0})) << "record " << r;
  r += 2;
  return recs.at(r - 1);
}

// A 32-bit integer at a byte offset.
inline std::int32_t i32_at(const std::vector<std::byte>& b, std::size_t offset) {
  std::uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(b.at(offset + static_cast<std::size_t>(k))) << (8 * k);
  return static_cast<std::int32_t>(u);
}

inline bool is_marker(const ReadRecord& r) { return ints(r.bytes) == std::vector<std::int32_t>{-1, 0, 0, 0}; }

// One item as the loader's item readers see it: a split item is joined from its
// sub-items (whose ids must run 1..k).
struct Item {
  std::int32_t id = 0, type = 0, length = 0;
  int parts = 0;  // 0 for a plain item, k for a split item
  std::vector<std::byte> data;
};

inline Item read_item(const std::vector<ReadRecord>& recs, std::size_t& r) {
  Item it;
  const std::vector<std::int32_t> h = ints(recs.at(r++).bytes);
  it.id = h.at(0);
  it.type = h.at(1);
  it.length = h.at(2);
  if (it.type != kTypeSplit) {
    it.data = recs.at(r++).bytes;
    return it;
  }
  it.parts = ints(recs.at(r++).bytes).at(0);
  for (int k = 1; k <= it.parts; ++k) {
    const std::vector<std::int32_t> sh = ints(recs.at(r++).bytes);
    EXPECT_EQ(sh.at(0), k) << "sub-item id";
    const std::vector<std::byte>& d = recs.at(r++).bytes;
    it.data.insert(it.data.end(), d.begin(), d.end());
  }
  return it;
}

// The whole file as the loading sequence walks it.
struct ParsedBlock {
  std::vector<std::int32_t> directory;  // 580 words
  std::map<int, Item> lists;
  std::vector<std::vector<std::byte>> text_records;  // between this block and the next
};

struct ParsedFile {
  std::vector<std::byte> header;
  std::vector<std::int32_t> submodel_directory;
  std::string names, definitions;
  std::vector<ParsedBlock> blocks;  // blocks[m - 1]
  std::size_t records = 0;
};

inline ParsedFile parse_file(const std::string& path) {
  const std::vector<ReadRecord> recs = read_records(path);
  ParsedFile pf;
  for (const ReadRecord& rr : recs) EXPECT_EQ(rr.status, io::kOk);
  std::size_t r = 0;
  pf.header = recs.at(r++).bytes;
  const int nsub = i32_at(pf.header, 28);
  pf.submodel_directory = ints(recs.at(r++).bytes);
  pf.names = text(recs.at(r++).bytes);
  pf.definitions = text(recs.at(r++).bytes);
  r += 2;
  for (int m = 1; m <= nsub; ++m) {
    ParsedBlock b;
    Item dir = read_item(recs, r);
    EXPECT_EQ(dir.id, m);
    b.directory = ints(dir.data);
    b.directory.resize(580, 0);
    for (int list = 1; list <= 290; ++list) {
      if (b.directory[static_cast<std::size_t>(2 * list - 1)] == 0) continue;
      Item it = read_item(recs, r);
      EXPECT_EQ(it.id, list) << "submodel " << m;
      b.lists[list] = std::move(it);
    }
    EXPECT_TRUE(is_marker(recs.at(r))) << "submodel " << m << " record " << r;
    ++r;
    if (m < nsub) {
      std::int64_t skip = 0;
      const std::vector<std::int32_t> id = ints(b.lists.at(66).data);
      for (int col = 1; col <= 43; ++col) {
        const std::int32_t n = id.at(static_cast<std::size_t>(76 + 3 * (col - 1) + 2));
        if (n != 0) skip += (n + 24) / 25 * 2 + 1;
      }
      for (std::int64_t k = 0; k < skip; ++k) b.text_records.push_back(recs.at(r++).bytes);
      EXPECT_TRUE(is_marker(recs.at(r))) << "text marker after submodel " << m;
      ++r;
    }
    pf.blocks.push_back(std::move(b));
  }
  EXPECT_EQ(r, recs.size()) << "records after the last submodel block";
  pf.records = recs.size();
  return pf;
}

inline std::vector<std::int32_t> list_ints(const ParsedBlock& b, int list) { return ints(b.lists.at(list).data); }
inline std::vector<double> list_reals(const ParsedBlock& b, int list) { return reals(b.lists.at(list).data); }
inline std::string list_text(const ParsedBlock& b, int list) { return text(b.lists.at(list).data); }

}  // namespace tna::testing
