// Read-only view of the compact thermal conductor store for the solvers: per
// thermal node, the entries of one section as one contiguous run of
// (neighbour, conductor) word pairs.
//
//   const CompactStoreView store;                    // over gar_pcsthermal
//   for (const PcsEntry e : store.section(i, kSectionLinear)) ...
//
// A neighbour above NumThermalNodes names a fluid node. Conductor numbers are
// positive in the linear and radiative sections; in the fluidic section the
// sign gives the direction (the holder of a positive number receives the flow).
// The view checks each section against the store's extent once, when it is
// asked for, in checked builds.
#pragma once

#include <cstdint>

#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"

namespace tna {

enum PcsSection : int { kSectionLinear = 1, kSectionRadiative = 2, kSectionFluidic = 3 };

struct PcsEntry {
  std::int32_t neighbour;
  std::int32_t conductor;
};

// A contiguous run of entries, iterated as PcsEntry values.
class PcsSectionRun {
 public:
  class iterator {
   public:
    explicit iterator(const std::int32_t* p) : p_(p) {}
    PcsEntry operator*() const { return {p_[0], p_[1]}; }
    iterator& operator++() {
      p_ += 2;
      return *this;
    }
    bool operator!=(const iterator& o) const { return p_ != o.p_; }

   private:
    const std::int32_t* p_;
  };

  PcsSectionRun() = default;
  PcsSectionRun(const std::int32_t* words, std::int32_t count) : words_(words), count_(count) {}
  std::int32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Entry k, 1-based.
  PcsEntry operator()(std::int32_t k) const {
    const std::int32_t* p = words_ + 2 * static_cast<std::int64_t>(k - 1);
    return {p[0], p[1]};
  }
  iterator begin() const { return iterator(words_); }
  iterator end() const { return iterator(words_ + 2 * static_cast<std::int64_t>(count_)); }

 private:
  const std::int32_t* words_ = nullptr;
  std::int32_t count_ = 0;
};

class CompactStoreView {
 public:
  // Over gar_pcsthermal and gar_pcsptrsthermal as they are now.
  CompactStoreView() : CompactStoreView(gar_pcsthermal.vec(), gar_pcsptrsthermal.mat()) {}
  CompactStoreView(Vec<std::int32_t> store, Mat<std::int32_t> starts) : store_(store), starts_(starts) {}

  std::int64_t nodes() const { return starts_.cols(); }

  // The entries of `section` held by thermal node `node` (1 .. NumThermalNodes).
  PcsSectionRun section(std::int64_t node, PcsSection section) const {
    const std::int32_t start = starts_(2 * section - 1, node);
    const std::int32_t count = starts_(2 * section, node);
    if (count <= 0) return {};
#ifdef TNA_BOUNDS_CHECK
    if (start < 1 || static_cast<std::int64_t>(start) + 2 * static_cast<std::int64_t>(count) - 1 > store_.size())
      array_index_fault("compact conductor store section", start, store_.size());
#endif
    return {&store_(start), count};
  }

 private:
  Vec<std::int32_t> store_;
  Mat<std::int32_t> starts_;
};

}  // namespace tna
