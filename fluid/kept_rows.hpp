// What a fluid step keeps at its start and puts back when it is rejected, as
// rows of {the live array, its kept copy, how many values, put back or only
// kept}. The rows are laid down once when a solution starts; keeping and
// putting back copy them in row order and allocate nothing.
//
//   KeptRows rows;
//   rows.add(gar_fluidnodepressures.vec(), p0, nf);
//   rows.add(gar_fluidnodemassflowsources.vec(), s0, nf, KeptRows::kKeepOnly);
//   rows.keep();     // at an accepted step: kept := live
//   rows.restore();  // at a rejected one: live := kept (rows put back only)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/fatal.hpp"
#include "runtime/array.hpp"

namespace tna {

class KeptRows {
 public:
  static constexpr std::size_t kCapacity = 24;
  static constexpr bool kKeepOnly = false;

  // A row of n values (none when n < 1). More rows than kCapacity is a
  // programming error: the solutions lay down fixed sets.
  void add(Vec<double> live, Vec<double> kept, std::int64_t n, bool restored = true) {
    if (count_ == kCapacity) stop_run("KeptRows: more rows than its capacity");
    rows_[count_++] = {live, kept, n, restored};
  }
  void keep() const {
    for (std::size_t r = 0; r < count_; ++r) copy(rows_[r].kept, rows_[r].live, rows_[r].n);
  }
  void restore() const {
    for (std::size_t r = 0; r < count_; ++r)
      if (rows_[r].restored) copy(rows_[r].live, rows_[r].kept, rows_[r].n);
  }

 private:
  struct Row {
    Vec<double> live, kept;
    std::int64_t n = 0;
    bool restored = true;
  };
  static void copy(Vec<double> to, Vec<double> from, std::int64_t n) {
    if (n > 0) std::memcpy(to.data(), from.data(), sizeof(double) * static_cast<std::size_t>(n));
  }

  std::array<Row, kCapacity> rows_{};
  std::size_t count_ = 0;
};

}  // namespace tna
