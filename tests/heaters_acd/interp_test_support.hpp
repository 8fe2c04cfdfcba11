// Support of the interpolation and heater tests: user arrays built in memory
// (information entries, real and integer values), and a fixture with a fresh
// frame, the printed messages captured, fatal ends thrown in-process and an
// empty heater list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "heaters_acd/heater_manager.hpp"
#include "runtime/text.hpp"
#include "store/acd_arrays.hpp"
#include "tests/store/node_list_model.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing {

// The undefined real: low-order word 2147483647.
inline double undefined_real() {
  const std::int32_t words[2] = {kUndefined, 0};
  double d = 0.0;
  std::memcpy(&d, words, sizeof d);
  return d;
}

// User arrays in the layout the loaders give them; install() puts them into
// the global array stores (and FLAGS), replacing what was there.
class TestArrays {
 public:
  // A real array (type 2) with the given dimensions; size defaults to the
  // number of values.
  std::int32_t real(const std::vector<std::int32_t>& dims, const std::vector<double>& values, std::int32_t size = -1) {
    return plain(2, dims, static_cast<std::int32_t>(reals_.size()) + 1,
                 size < 0 ? static_cast<std::int32_t>(values.size()) : size,
                 [&] { reals_.insert(reals_.end(), values.begin(), values.end()); });
  }
  // An integer array (type 1).
  std::int32_t integer(const std::vector<std::int32_t>& dims, const std::vector<std::int32_t>& values) {
    return plain(1, dims, static_cast<std::int32_t>(ints_.size()) + 1, static_cast<std::int32_t>(values.size()),
                 [&] { ints_.insert(ints_.end(), values.begin(), values.end()); });
  }
  // A table array (type 4) of n_vars variables.
  std::int32_t table(std::int32_t n_vars, const std::vector<std::int32_t>& descriptor,
                     const std::vector<double>& values) {
    return table_entry(n_vars, static_cast<std::int32_t>(descriptor.size()),
                       static_cast<std::int32_t>(ints_.size()) + 1, static_cast<std::int32_t>(values.size()),
                       static_cast<std::int32_t>(reals_.size()) + 1, [&] {
                         ints_.insert(ints_.end(), descriptor.begin(), descriptor.end());
                         reals_.insert(reals_.end(), values.begin(), values.end());
                       });
  }
  // A table entry with explicit words (for entries that do not fit their stores).
  std::int32_t table_words(std::int32_t n_vars, std::int32_t len, std::int32_t position, std::int32_t nreal,
                           std::int32_t ir) {
    return table_entry(n_vars, len, position, nreal, ir, [] {});
  }
  // Extra values at the end of the stores.
  void pad_reals(std::size_t n) { reals_.resize(reals_.size() + n, 0.0); }
  // Gives array `reference` a name (arrays are unnamed otherwise).
  void name(std::int32_t reference, const std::string& text) {
    names_.resize(std::max(names_.size(), static_cast<std::size_t>(reference)));
    names_[static_cast<std::size_t>(reference) - 1] = text;
  }

  void install() const {
    FLAGS.NumAllArrays = static_cast<std::int32_t>(pointers_.size());
    FLAGS.LenArrayInfoList = static_cast<std::int32_t>(info_.size());
    FLAGS.NumRealArrayElements = static_cast<std::int32_t>(reals_.size());
    FLAGS.NumIntegerArrayElements = static_cast<std::int32_t>(ints_.size());
    gar_arrayinfolist.allocate(static_cast<std::int64_t>(info_.size()));
    gar_arrayinfopointers.allocate(static_cast<std::int64_t>(pointers_.size()));
    gar_arrayvaluesreal.allocate(static_cast<std::int64_t>(reals_.size()));
    gar_arrayvaluesint.allocate(static_cast<std::int64_t>(ints_.size()));
    std::copy(info_.begin(), info_.end(), gar_arrayinfolist.begin());
    std::copy(pointers_.begin(), pointers_.end(), gar_arrayinfopointers.begin());
    std::copy(reals_.begin(), reals_.end(), gar_arrayvaluesreal.begin());
    std::copy(ints_.begin(), ints_.end(), gar_arrayvaluesint.begin());
    gar_arraynames.allocate(static_cast<std::int64_t>(pointers_.size()), 18);
    for (std::size_t k = 0; k < names_.size() && k < pointers_.size(); ++k)
      text_assign(gar_arraynames(static_cast<std::int64_t>(k) + 1), names_[k]);
  }

 private:
  template <class F>
  std::int32_t plain(std::int32_t type, const std::vector<std::int32_t>& dims, std::int32_t first, std::int32_t size,
                     F add_values) {
    pointers_.push_back(static_cast<std::int32_t>(info_.size()) + 1);
    info_.push_back(type);
    info_.push_back(size);
    info_.push_back(first);
    info_.push_back(static_cast<std::int32_t>(dims.size()));
    info_.insert(info_.end(), dims.begin(), dims.end());
    add_values();
    return static_cast<std::int32_t>(pointers_.size());
  }
  template <class F>
  std::int32_t table_entry(std::int32_t n_vars, std::int32_t len, std::int32_t position, std::int32_t nreal,
                           std::int32_t ir, F add_values) {
    pointers_.push_back(static_cast<std::int32_t>(info_.size()) + 1);
    for (std::int32_t w : {4, len, position, nreal, ir, n_vars}) info_.push_back(w);
    add_values();
    return static_cast<std::int32_t>(pointers_.size());
  }

  std::vector<std::int32_t> info_, pointers_, ints_;
  std::vector<double> reals_;
  std::vector<std::string> names_;
};

// One expected message frame.
struct Msg {
  std::string text;
  int severity = 0;
  int number = 0;
  std::string routine;
};

class HeatersFixture : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    htr_reset_for_tests();
    make_run_end_throw();
  }
  void TearDown() override {
    htr_reset_for_tests();
    ListFixture::TearDown();
  }
  // Exactly these SETERX frames were printed since the last check.
  void expect_messages(const std::vector<Msg>& expected, const std::string& where = "") {
    const auto frames = new_frames();
    ASSERT_EQ(frames.size(), expected.size()) << where;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const Msg& m = expected[k];
      EXPECT_EQ(frames[k], frame_of(FrameKind::Seterx, m.text, m.severity, m.number, m.routine)) << where;
    }
  }
};

}  // namespace tna::testing
