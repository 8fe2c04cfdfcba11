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

// Where the numbering stands.
struct Numbering {
  std::int32_t next = 2;  // the next free number
  std::int32_t scan = 2;  // where the search for a new component's first node goes on
  std::int32_t component_first = 1;
  std::int32_t component = 1;
};

// The first row: fluid node 1, all others not yet numbered.
void number_first_node(std::int32_t nf, const OrderingLists& o) {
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
}

// The mass-flow links of row c's node, in stored order: a neighbour not yet
// numbered takes the next number (row c reached it), and the row's last
// column reaches every neighbour's number. Returns the next free number.
std::int32_t number_neighbours(std::string_view routine, std::int32_t nf, const OrderingLists& o, std::int32_t c,
                               std::int32_t next, Vec<std::int32_t> store, Vec<std::int32_t> starts,
                               TextVec thermal_statuses) {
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
  return next;
}

// The component ends at row c: its last row widened to its first, and row
// c + 1 starts the next at the lowest fluid node not yet numbered.
void start_next_component(std::string_view routine, std::int32_t nf, const OrderingLists& o, std::int32_t c,
                          Numbering& at) {
  if (o.components) {
    o.component_end(at.component) = c;
    o.diagonal(c) += o.first(c) - at.component_first;
    o.widened_first(c) = at.component_first;
    ++at.component;
  }
  o.first(c + 1) = c + 1;
  if (o.components) o.widened_first(c + 1) = c + 1;
  LoopGuard search(routine);
  while (at.scan <= nf && o.old_to_new(at.scan) != 0) {
    search.tick();
    ++at.scan;
  }
  if (at.scan > nf) ERROR(routine);
  o.old_to_new(at.scan) = c + 1;
  o.new_to_old(c + 1) = at.scan;
  ++at.scan;
  at.next = c + 2;
  at.component_first = c + 1;
}

// Numbers the fluid nodes breadth-first and fills the lists; returns the
// component count (1 when the components are not wanted).
std::int32_t number_nodes(std::string_view routine, std::int32_t nf, const OrderingLists& o, Vec<std::int32_t> store,
                          Vec<std::int32_t> starts, TextVec thermal_statuses, std::int32_t& profile_length) {
  number_first_node(nf, o);
  Numbering at;
  LoopGuard rows(routine);
  for (std::int32_t c = 1;; ++c) {
    rows.tick();
    o.last(c) = c == 1 ? 1 : std::max(o.last(c - 1), c);
    at.next = number_neighbours(routine, nf, o, c, at.next, store, starts, thermal_statuses);
    if (at.next == c + 1) {
      // The component is complete.
      if (c + 1 > nf) break;
      start_next_component(routine, nf, o, c, at);
    } else if (c + 1 > nf) {
      break;
    }
    o.diagonal(c + 1) = o.diagonal(c) + o.last(c) - o.first(c + 1) + 2;
  }

  if (o.components) {
    o.component_end(at.component) = nf;
    o.diagonal(nf) += o.first(nf) - at.component_first;
    o.widened_first(nf) = at.component_first;
  }
  profile_length = o.diagonal(nf);
  return at.component;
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
