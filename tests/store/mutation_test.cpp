// A short, bounded, seeded mutation run: mutated copies of the example's data
// file and of a nested writer-made model are loaded one after another. Every
// load must end either loaded or through the fatal end of the run; a crash or
// a sanitizer report is a fault. (fuzz/mdb_fuzz.cpp runs the same loading
// under libFuzzer for as long as one likes.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "tests/store/load_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const char* const kExampleMdb = TNA_BINARY_DIR "/model/VORN_SAT.MDB";

using Bytes = std::vector<std::byte>;

// Byte offsets of the records' leading length words.
std::vector<std::size_t> record_starts(const Bytes& b) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 8 <= b.size()) {
    std::int32_t len = 0;
    std::memcpy(&len, b.data() + at, 4);
    if (len < 0 || at + 8 + static_cast<std::size_t>(len) > b.size()) break;
    starts.push_back(at);
    at += 8 + static_cast<std::size_t>(len);
  }
  return starts;
}

// One mutation: a changed byte, an interesting word at an aligned place, a
// cut, or a record removed or repeated.
Bytes mutate(const Bytes& original, std::mt19937& rng) {
  Bytes b = original;
  auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::int32_t interesting[] = {0, 1, -1, 2, 7, 20, 245, 290, 1000, 65536, -2147483647 - 1, 2147483647};
  const int kind = static_cast<int>(pick(5));
  if (kind == 0) {
    for (int k = 0; k < 1 + static_cast<int>(pick(4)); ++k)
      b[pick(b.size())] ^= std::byte{static_cast<unsigned char>(1 + pick(255))};
  } else if (kind == 1) {
    const std::size_t at = pick(b.size() / 4) * 4;
    const std::int32_t v = interesting[pick(std::size(interesting))];
    if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
  } else if (kind == 2) {
    b.resize(pick(b.size()));
  } else {
    const std::vector<std::size_t> starts = record_starts(b);
    if (starts.size() < 2) return b;
    const std::size_t r = pick(starts.size() - 1);
    const Bytes record(b.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                       b.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]));
    if (kind == 3) {
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(starts[r]),
              b.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]));
    } else {
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(starts[r]), record.begin(), record.end());
    }
  }
  return b;
}

Bytes read_bytes(const std::filesystem::path& path) {
  const std::string s = read_file(path);
  Bytes b(s.size());
  std::memcpy(b.data(), s.data(), s.size());
  return b;
}

class MutationTest : public FrameFixture {
 protected:
  void TearDown() override {
    reset_load_seams();
    FrameFixture::TearDown();
  }
  // Loads `runs` mutations of the file; counts how they ended.
  void run(const Bytes& original, const FlagsWords& flags, const std::string& model_name, unsigned seed, int runs) {
    std::mt19937 rng(seed);
    const std::string print = (dir() / "print.txt").string();
    ASSERT_EQ(load_bytes(original, flags, model_name, print), 0) << "the unmutated file loads";
    int loaded = 0, ended = 0;
    for (int k = 0; k < runs; ++k) {
      const Bytes b = mutate(original, rng);
      const std::int32_t status = load_bytes(b, flags, model_name, print);
      if (status == 0) ++loaded;
      if (status == kLoadEnded) ++ended;
      ASSERT_TRUE(status == 0 || status == kLoadEnded) << "run " << k << ": status " << status;
    }
    EXPECT_EQ(loaded + ended, runs);
    EXPECT_GT(ended, runs / 4);  // most mutations are caught
  }
};

TEST_F(MutationTest, MutatedExampleFilesLoadOrEndTheRunCleanly) {
  ASSERT_TRUE(std::filesystem::exists(kExampleMdb));
  run(read_bytes(kExampleMdb), example_flags(), "VORN_SAT_ACASE01", 20240611u, 300);
}

TEST_F(MutationTest, MutatedNestedModelsLoadOrEndTheRunCleanly) {
  // Three submodels with constants, arrays, aliases, text blocks and split items.
  mdb::ModelDescription d = chain_model("NESTMUT", 4);
  d.main.real_constants = {{"A", 1.0}, {"B", 2.0}};
  d.main.integer_constants = {{"N", 3}};
  mdb::UserArray a;
  a.name = "GAIN";
  a.type = mdb::ArrayType::Real;
  a.real_values = {1, 2, 3};
  d.main.arrays = {a};
  mdb::Submodel sub;
  sub.name = "SUB";
  sub.nodes = {node(1), node(2), node(3)};
  sub.radiative = {conductor(1, 2, 0.1), conductor(2, 3, 0.2)};
  sub.aliases = {{"BOX", 1}, {"LID", 3}};
  sub.text_blocks = {{1, {"line"}}};
  sub.arrays = {a};
  mdb::Submodel inner;
  inner.name = "INNER";
  inner.nodes = {node(9)};
  inner.integer_constants = {{"K", 1}};
  sub.children = {inner};
  d.main.children = {sub};
  mdb::NodeCopyGroup g;
  g.source = {"", 1};
  g.destinations = {{"", 2}};
  d.node_copy_groups = {g};
  const std::filesystem::path path = dir() / "NESTMUT.MDB";
  mdb::WriteOptions o;
  o.max_values_per_record = 2;
  mdb::write_model_file(d, path.string(), o);
  FlagsWords flags{};
  const mdb::EntrySizes e = mdb::compute_entry_sizes(d);
  std::copy(e.flags.begin(), e.flags.end(), flags.begin());
  run(read_bytes(path), flags, "NESTMUT", 7u, 300);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
