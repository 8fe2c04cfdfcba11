// The list loaders' shared helpers (list_loader_support.hpp).
#include "store/list_loader_support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "frame/array_utils.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/units.hpp"
#include "store/mdb_lists.hpp"
#include "store/model_directory.hpp"

namespace tna::loader_detail {

namespace {

// Falls back to "(not open)" when io::unit_path gives an empty path, so a message never ends on an
// empty file name.
std::string file_name(const LoadState& s) {
  std::string path = io::unit_path(s.unit);
  return path.empty() ? std::string("(not open)") : path;
}

}  // namespace

// Builds the location phrase that every detail message carries: the submodel number, its trimmed
// name, then the file name of the unit being read.
std::string where(const LoadState& s) {
  return "submodel " + std::to_string(s.m) + " (" + std::string(s.name.trimmed()) + ") of the model data file " +
         file_name(s);
}

// A negative FLAGS count gives 0, and the room never exceeds the array's size or the 32-bit
// maximum the readers take as a capacity. For example, a count of 500 with an array of 300 gives
// 300, and a count of -4 gives 0.
std::int32_t cap(std::int64_t flags_count, std::int64_t array_size) {
  const std::int64_t c = std::min(std::max<std::int64_t>(flags_count, 0), array_size);
  return static_cast<std::int32_t>(std::min<std::int64_t>(c, std::numeric_limits<std::int32_t>::max()));
}

Mat<std::int32_t> dir() { return model_directory(); }

// Joins the problem, the location and the information with '@' separators and raises the result at
// severity 3, number 1, under the calling routine's name.
void detail(const LoadState& s, std::string_view routine, const std::string& problem, const std::string& info) {
  SETERX(problem + "@Loading " + where(s) + "@" + info, 3, 1, routine);
}

// Status 0 reports nothing. Status 1 quotes the three header words found, and status 2 sets the
// values the header claims against the room given. Any other nonzero status is reported by its
// number only.
void report_read(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                 std::int32_t status, const std::int32_t* header, std::int64_t values, std::int64_t capacity) {
  if (status == 1) {
    detail(s, routine, "Unexpected item where list " + std::to_string(list) + " (" + std::string(what) + ") belongs",
           "Found the item header (" + std::to_string(header[0]) + ", " + std::to_string(header[1]) + ", " +
               std::to_string(header[2]) + "); the list directory marks the lists present");
  } else if (status == 2) {
    detail(s, routine, "List " + std::to_string(list) + " (" + std::string(what) + ") does not fit its array",
           "The item holds " + std::to_string(values) + " values; the model's sizes leave room for " +
               std::to_string(capacity) + " in all");
  } else if (status != 0) {
    detail(s, routine, "List " + std::to_string(list) + " (" + std::string(what) + ") cannot be read",
           "Status " + std::to_string(status));
  }
}

void report_count(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                  std::int64_t count, std::int64_t expected, std::string_view rule) {
  detail(s, routine,
         "List " + std::to_string(list) + " (" + std::string(what) + ") holds " + std::to_string(count) +
             " values where " + std::to_string(expected) + " are expected",
         std::string(rule));
}

// When the counts match, returns false without writing any message.
bool count_wrong(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                 std::int64_t count, std::int64_t expected, std::string_view rule) {
  if (count == expected) return false;
  report_count(s, routine, list, what, count, expected, rule);
  return true;
}

// Each overload forwards to the reader of its kind (SCOMII integers, Scomdd reals, SCOMZZ texts),
// so read_list can pick the reader from the type of the view it is given.
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, Vec<std::int32_t> values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header) {
  SCOMII(offset, capacity, list, unit, values, count, status, header);
}
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, Vec<double> values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header) {
  Scomdd(offset, capacity, list, unit, values, count, status, header);
}
void read_item(std::int32_t offset, std::int32_t capacity, std::int32_t list, int unit, TextVec values,
               std::int32_t& count, std::int32_t& status, std::int32_t* header) {
  SCOMZZ(offset, capacity, list, unit, values, count, status, header);
}
// The header's length word counts 32-bit words. Integers take one word each, reals two, so a
// length of 7 claims 3 reals. Texts take elem_len words each, rounded up: a length of 10 with
// elem_len 4 claims 3 texts.
std::int64_t claimed_values(Vec<std::int32_t>, std::int32_t length) { return length; }
std::int64_t claimed_values(Vec<double>, std::int32_t length) { return length / 2; }
std::int64_t claimed_values(TextVec values, std::int32_t length) {
  // An element length of 0 or less is taken as 1, so the division never divides by zero.
  const std::int64_t len = std::max<std::int64_t>(values.elem_len(), 1);
  return (length + len - 1) / len;
}

// A list the catalogue does not know is named just "list" in messages.
std::string_view list_meaning(std::int32_t list) {
  const ModelDataList* l = model_data_list(list);
  return l != nullptr ? l->meaning : std::string_view("list");
}

// Returns SCOMSK's status unchanged; the caller decides what a nonzero status means.
std::int32_t skip_lists(LoadState& s, std::int32_t first, std::int32_t last) {
  std::int32_t status = 0;
  SCOMSK(s.lists, first, last, s.unit, status);
  return status;
}

// The directory row holds cumulative offsets, so submodel m's nodes occupy first+1 through the
// next column's value. An empty view is returned when that range holds no node, including when the
// next offset is below the first.
Vec<std::int32_t> submodel_thermal_numbers(std::int32_t m) {
  const Mat<std::int32_t> d = dir();
  const std::int64_t first = d(kDirThermalNodes, m);
  const std::int64_t n = d(kDirThermalNodes, m + 1) - first;
  if (n < 1) return {};
  return gar_thermalnodenums.vec().tail(first + 1, n);
}

bool finite_node_values(const LoadState& s, std::string_view routine, std::string_view node_kind,
                        std::string_view quantity, Vec<std::int32_t> numbers, Vec<double> values, NonFinite rule) {
  // Stops at the shorter of the two views, so a numbers view shorter than the values never reads
  // past its end. The first value that is not finite ends the check.
  for (std::int64_t i = 1; i <= values.size() && i <= numbers.size(); ++i) {
    const double v = values(i);
    if (std::isfinite(v)) continue;
    // The undefined value is tested before the other non-finite kinds, so it is named "undefined"
    // even where the rule refuses it.
    const bool undefined = SDUNDF(v);
    if (undefined && rule == NonFinite::UndefinedPasses) continue;
    const char* shown = undefined ? "undefined" : std::isnan(v) ? "NaN" : v > 0.0 ? "Infinity" : "-Infinity";
    detail(s, routine,
           "The " + std::string(quantity) + " of " + std::string(node_kind) + " node " + std::to_string(numbers(i)) +
               " is not a finite number: " + shown,
           rule == NonFinite::UndefinedPasses
               ? "A node value is a finite number or the undefined value; the model-data writer refuses others"
               : "A node value is a finite number; the model-data writer refuses others");
    return false;
  }
  return true;
}

bool ascending_unique(const LoadState& s, std::string_view routine, std::int32_t list, std::string_view what,
                      Vec<std::int32_t> numbers) {
  // The comparison is strict, so a repeated number fails just as a descending one does. Lists of
  // zero or one number always pass.
  for (std::int64_t i = 2; i <= numbers.size(); ++i) {
    if (numbers(i) <= numbers(i - 1)) {
      detail(s, routine, "The " + std::string(what) + " of list " + std::to_string(list) + " are not ascending",
             "Node number " + std::to_string(numbers(i)) + " follows " + std::to_string(numbers(i - 1)) +
                 "; every node number of a submodel must be unique and the list ascending");
      return false;
    }
  }
  return true;
}

}  // namespace tna::loader_detail
