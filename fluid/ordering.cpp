#include "fluid/ordering.hpp"

#include <algorithm>
#include <string_view>

#include "frame/fatal.hpp"
#include "store/pcs_fluid.hpp"

namespace tna {

namespace {

struct OrderingLists {
  Vec<std::int32_t> diagonal, old_to_new, new_to_old, first, last;
  // Two-phase ordering only (empty views otherwise).
  Vec<std::int32_t> widened_first, component_end;
  bool components = false;
};

// Numbers the fluid nodes breadth-first and fills the lists; returns the
// component count (1 when the components are not wanted).
std::int32_t number_nodes(std::string_view routine, std::int32_t nf, const OrderingLists& o, Vec<std::int32_t> store,
                          Vec<std::int32_t> starts, TextVec thermal_statuses, std::int32_t& profile_length) {
  for (std::int32_t k = 1; k <= nf; ++k) {
    o.old_to_new(k) = 0;
    o.new_to_old(k) = 0;
    if (o.components) o.component_end(k) = 0;
  }
  o.old_to_new(1) = 1;
  o.new_to_old(1) = 1;
  o.first(1) = 1;
  if (o.components) o.widened_first(1) = 1;
  o.diagonal(1) = 1;
  std::int32_t next = 2;  // the next free number
  std::int32_t scan = 2;  // where the search for a new component's first node goes on
  std::int32_t component_first = 1;
  std::int32_t component = 1;

  LoopGuard rows(routine);
  for (std::int32_t c = 1;; ++c) {
    rows.tick();
    o.last(c) = c == 1 ? 1 : std::max(o.last(c - 1), c);
    // The mass-flow links of the row's node, in stored order.
    std::int32_t section = 0, cursor = 0, number = 0, neighbour = 0;
    LoopGuard links(routine);
    while (true) {
      links.tick();
      SFUNPK(0, o.new_to_old(c), thermal_statuses, store, starts, section, cursor, number, neighbour);
      if (cursor == 0 || section != 1) break;
      const std::int32_t j = neighbour;
      if (j < 1 || j > nf) ERROR(routine);
      if (o.old_to_new(j) == 0) {
        o.old_to_new(j) = next;
        o.new_to_old(next) = j;
        o.first(next) = c;
        if (o.components) o.widened_first(next) = c;
        ++next;
      }
      o.last(c) = std::max(o.last(c), o.old_to_new(j));
    }

    if (next == c + 1) {
      // The component is complete.
      if (c + 1 > nf) break;
      if (o.components) {
        o.component_end(component) = c;
        o.diagonal(c) += o.first(c) - component_first;
        o.widened_first(c) = component_first;
        ++component;
      }
      o.first(c + 1) = c + 1;
      if (o.components) o.widened_first(c + 1) = c + 1;
      LoopGuard search(routine);
      while (scan <= nf && o.old_to_new(scan) != 0) {
        search.tick();
        ++scan;
      }
      if (scan > nf) ERROR(routine);
      o.old_to_new(scan) = c + 1;
      o.new_to_old(c + 1) = scan;
      ++scan;
      next = c + 2;
      component_first = c + 1;
    } else if (c + 1 > nf) {
      break;
    }
    o.diagonal(c + 1) = o.diagonal(c) + o.last(c) - o.first(c + 1) + 2;
  }

  if (o.components) {
    o.component_end(component) = nf;
    o.diagonal(nf) += o.first(nf) - component_first;
    o.widened_first(nf) = component_first;
  }
  profile_length = o.diagonal(nf);
  return component;
}

}  // namespace

void FPNTRS(std::int32_t nf, Vec<std::int32_t> diagonal, Vec<std::int32_t> old_to_new, Vec<std::int32_t> new_to_old,
            Vec<std::int32_t> first_column, Vec<std::int32_t> last_column, std::int32_t& profile_length,
            Vec<std::int32_t> store, Vec<std::int32_t> starts, TextVec thermal_statuses) {
  profile_length = 0;
  if (nf <= 0) return;
  const OrderingLists o{diagonal, old_to_new, new_to_old, first_column, last_column, {}, {}, false};
  number_nodes("FPNTRS", nf, o, store, starts, thermal_statuses, profile_length);
}

void FPNTER(Vec<std::int32_t> store, Vec<std::int32_t> starts, std::int32_t nf, TextVec thermal_statuses,
            Vec<std::int32_t> diagonal, Vec<std::int32_t> widened_first, Vec<std::int32_t> last_column,
            Vec<std::int32_t> old_to_new, Vec<std::int32_t> new_to_old, std::int32_t& components,
            Vec<std::int32_t> component_end, Vec<std::int32_t> first_column, std::int32_t& profile_length) {
  profile_length = 0;
  components = 0;
  if (nf <= 0) return;
  const OrderingLists o{diagonal,    old_to_new,    new_to_old,    first_column,
                        last_column, widened_first, component_end, true};
  components = number_nodes("FPNTER", nf, o, store, starts, thermal_statuses, profile_length);
}

}  // namespace tna
