// Read-only view of the fluid conductor store for the solvers: per fluid node,
// its mass-flow links and the entries of its linear, radiative and fluidic
// sections, each as one contiguous run of (neighbour, number) word pairs.
//
//   const FluidStoreView store;                          // over gar_pcsfluid
//   for (const PcsEntry e : store.links(f)) ...          // neighbour: fluid node index
//   for (const PcsEntry e : store.section(f, kSectionLinear)) ...
//
// In the conductor sections a neighbour is the internal index of a node
// (thermal nodes up to NumThermalNodes); in the fluidic section the sign of
// the number gives the direction, as in the compact thermal store (the holder
// of a positive number receives the flow). Fluid node f is internal node
// NumThermalNodes + f.
//
// The loader leaves every section in one piece: the links end with the closer
// (J, 0) whose jump J names the 0 word right behind it, and each conductor
// section with one 0 word. The view walks a node's block up to the section
// asked for; a block that leaves the store, or a jump anywhere else, is an
// unrecoverable error of the store (ERROR("SFUNPK"), the store's walker).
#pragma once

#include <cstdint>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "runtime/array.hpp"
#include "store/pcs_view.hpp"

namespace tna {

class FluidStoreView {
 public:
  // Over gar_pcsfluid (its first LenPCSFluid words) and gar_pcsptrsfluid as
  // they are now.
  FluidStoreView()
      : FluidStoreView(gar_pcsfluid.vec().tail(1, used_words()), gar_pcsptrsfluid.vec().tail(1, FLAGS.NumFluidNodes),
                       FLAGS.NumThermalNodes) {}
  FluidStoreView(Vec<std::int32_t> store, Vec<std::int32_t> starts, std::int32_t num_thermal_nodes)
      : store_(store), starts_(starts), nt_(num_thermal_nodes) {}

  std::int64_t nodes() const { return starts_.size(); }
  // The internal index of fluid node f.
  std::int32_t internal_index(std::int64_t f) const { return nt_ + static_cast<std::int32_t>(f); }

  // The mass-flow links of fluid node f (1 .. nodes()).
  PcsSectionRun links(std::int64_t f) const { return run(f, 1); }
  // The entries of a conductor section of fluid node f.
  PcsSectionRun section(std::int64_t f, PcsSection s) const { return run(f, static_cast<int>(s) + 1); }

 private:
  static std::int64_t used_words() {
    const std::int64_t n = FLAGS.LenPCSFluid;
    return n < 0 ? 0 : (n < gar_pcsfluid.size() ? n : gar_pcsfluid.size());
  }

  std::int32_t word(std::int64_t p) const {
    if (p < 1 || p > store_.size()) ERROR("SFUNPK");
    return store_(p);
  }

  // Section k (1 links, 2 linear, 3 radiative, 4 fluidic) of node f.
  PcsSectionRun run(std::int64_t f, int k) const {
    if (f < 1 || f > starts_.size()) ERROR("SFUNPK");
    std::int64_t p = starts_(f);
    for (int s = 1;; ++s) {
      const std::int64_t first = p;
      while (word(p) > 0) {
        word(p + 1);  // the entry's number lies within the store
        p += 2;
      }
      const auto count = static_cast<std::int32_t>((p - first) / 2);
      if (s == 1) {
        // The closer: a jump to the 0 word right behind it.
        if (word(p) != -(p + 1) || word(p + 1) != 0) ERROR("SFUNPK");
        ++p;
      } else if (word(p) != 0) {
        ERROR("SFUNPK");
      }
      if (s == k) return count > 0 ? PcsSectionRun(&store_(first), count) : PcsSectionRun();
      ++p;
    }
  }

  Vec<std::int32_t> store_;
  Vec<std::int32_t> starts_;
  std::int32_t nt_;
};

}  // namespace tna
