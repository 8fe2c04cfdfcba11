// What the list loaders (list_loaders.cpp, list_loaders_arrays.cpp and
// list_loaders_fluid.cpp) share: capacities, the model directory, the reports
// of a list that fails or holds the wrong count, the reading and skipping of
// lists, and the checks of a submodel's node numbers. Internal to the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"
#include "store/list_loaders.hpp"
#include "store/mdb_records.hpp"

namespace tna::loader_detail {

// The room of a receiving array: its FLAGS count, within the array's size.
std::int32_t cap(std::int64_t flags_count, std::int64_t array_size);

Mat<std::int32_t> dir();

// "submodel 2 (PANEL) of the model data file X.MDB"
std::string where(const LoadState& s);

// A severity-3 message: the problem, the submodel and file being loaded, the
// information.
void detail(const LoadState& s, std::string_view routine, const std::string& problem, const std::string& info);

// Reports a failed item read. status 1: the header is not the expected item;
// 2: the values do not fit their array. `values` is what the last item header
// read claims.
void report_read(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                 std::int32_t status, const std::int32_t* header, std::int64_t values, std::int64_t capacity);

void report_count(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                  std::int64_t count, std::int64_t expected, std::string_view rule);

// Whether a list read holds other than the expected count of values; if so,
// reports it.
bool count_wrong(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                 std::int64_t count, std::int64_t expected, std::string_view rule);

// The item readers of the three kinds of list, and what an item header's
// length word claims in values of that kind.
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, Vec<std::int32_t> values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header);
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, Vec<double> values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header);
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, TextVec values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header);
std::int64_t claimed_values(Vec<std::int32_t>, std::int32_t length);
std::int64_t claimed_values(Vec<double>, std::int32_t length);
std::int64_t claimed_values(TextVec values, std::int32_t length);

// The meaning of a list for the loader's messages (the catalogue's).
std::string_view list_meaning(std::int32_t list);

// Reads list `list` into `target` (a global array or a view of integers,
// reals or texts) from position offset + 1, within `capacity`, and reports a
// failed read with the list's meaning. `room` is what the report gives as the
// room for the values (the capacity less the offset for reads into a region
// of the dynamic core; else the capacity).
template <typename Target>
std::int32_t read_list(LoadState& s, std::string_view routine, std::int32_t list, std::int64_t offset,
                       std::int32_t capacity, const Target& target, std::int32_t& count, std::int64_t room = -1) {
  const auto values = [&] {
    if constexpr (requires { target.vec(); }) {
      return target.vec();
    } else {
      return target;
    }
  }();
  std::int32_t status = 0;
  std::int32_t header[4] = {0, 0, 0, 0};
  count = 0;
  if (offset < 0 || offset > capacity) {
    status = 2;
  } else {
    read_item(static_cast<std::int32_t>(offset), capacity, list, s.unit, values, count, status, header);
  }
  report_read(s, routine, list, list_meaning(list), status, header, claimed_values(values, header[2]),
              room >= 0 ? room : capacity);
  return status;
}

std::int32_t skip_lists(LoadState& s, std::int32_t first, std::int32_t last);

// The submodel's thermal node numbers are positions d+1..d+n.
Vec<std::int32_t> submodel_thermal_numbers(std::int32_t m);

// Which values a node list may hold besides finite numbers.
enum class NonFinite { Refused, UndefinedPasses };

// The first of the submodel's node values (values(i) of the node numbered
// numbers(i)) that is not a finite number is refused with a message naming
// the node, the quantity and the value ("NaN", "Infinity", "-Infinity",
// "undefined"); returns false then. `node_kind` is "thermal" or "fluid".
bool finite_node_values(const LoadState& s, std::string_view routine, std::string_view node_kind,
                        std::string_view quantity, Vec<std::int32_t> numbers, Vec<double> values, NonFinite rule);

// Node numbers of a submodel must be ascending and unique: the look-ups search
// them by bisection.
bool ascending_unique(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                      Vec<std::int32_t> numbers);

}  // namespace tna::loader_detail
