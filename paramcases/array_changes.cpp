// User-array changes (PARARR): CHANGE sets elements of real, integer and
// character arrays, SCALE multiplies elements of real arrays. Without "*" the
// values of a list go to consecutive elements in storage order (first index
// fastest) from the one named; with "*" one value goes to every element in
// the ranges (PARRAR, PARIAR: set_in_ranges; PARZA2). Character values keep the lengths they
// have in the packed pool (PARZA1, PARZA2). A statement that fails changes
// nothing. A statement that would leave the abscissae of a real array of
// dimensions (2, N) out of order fails (change_pairs), before the base run
// too, on the values as the statements before it would leave them.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/strings.hpp"
#include "paramcases/appliers.hpp"
#include "paramcases/array_refs.hpp"
#include "paramcases/pool.hpp"
#include "paramcases/records.hpp"
#include "paramcases/statements.hpp"
#include "paramcases/value_rules_support.hpp"
#include "paramcases/values.hpp"
#include "store/model_directory.hpp"
#include "store/value_rules.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;
constexpr std::size_t kPoolMessageLength = 100;
constexpr std::size_t kReferenceLength = 256;
constexpr std::int32_t kNotFiniteStatus = 8;
constexpr const char* kRunsOff = "Too many values specified - will run off end of array";
constexpr const char* kRangeList = "Cannot specify array reference range (m, *) with more than one value";
constexpr const char* kUnpack = "Unable to unpack character array from data base@Contact Central Support";

// The items of a value list, split at every comma (outside single quotes when
// `quoted`).
std::vector<std::string_view> split_values(std::string_view text, bool quoted) {
  std::vector<std::string_view> items;
  bool inside = false;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '\'' && quoted) inside = !inside;
    if (i == text.size() || (text[i] == ',' && !inside)) {
      items.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  return items;
}

// Whether a defined value times the factor is finite (integers always are
// here: they are never scaled).
template <typename T>
bool finite_product(T value, T factor) {
  if constexpr (std::is_floating_point_v<T>) return SDUNDF(value) || std::isfinite(value * factor);
  return true;
}

template <typename T>
bool scaled_in_ranges_finite(const ArrayIndexRanges& r, T factor, Vec<T> values) {
  bool finite = true;
  each_in_ranges(r, [&](std::int64_t, std::int64_t, std::int64_t, std::int64_t o) {
    finite = finite && finite_product(values(1 + o), factor);
  });
  return finite;
}

// "*" form of a real (PARRAR) or integer (PARIAR) array: sets (CHANGE) or
// multiplies (SCALE) every element within the ranges.
template <typename T>
void set_in_ranges(bool scale, const ArrayIndexRanges& r, T value, Vec<T> values) {
  each_in_ranges(r, [&](std::int64_t, std::int64_t, std::int64_t, std::int64_t o) {
    values(1 + o) = scale ? values(1 + o) * value : value;
  });
}

// A character value of the array in the pool.
struct PoolSlot {
  std::int64_t start = 0;
  std::int32_t length = 0;
};

// Walks the array's values from its first one: the slots of values
// `first_ordinal` .. `last_ordinal` (from 1); false when a value cannot be
// fetched (after the message of `routine`, number: 1 while skipping, `taking`
// once among the wanted values).
bool pool_slots(const ArrayIndexRanges& r, std::int64_t first_ordinal, std::int64_t last_ordinal,
                std::string_view routine, std::int32_t taking, std::vector<PoolSlot>& slots, std::int32_t& status) {
  const TextVec pool = gar_arrayvalueschar.vec();
  std::string text(kPoolElementLength, kBlank);
  std::int64_t start = r.first_value;
  for (std::int64_t ordinal = 1; ordinal <= last_ordinal; ++ordinal) {
    std::int32_t length = 0;
    if (!pool_fetch(pool, start, length, text)) {
      status = ordinal < first_ordinal ? 1 : taking;
      par_fail(kUnpack, kPoolMessageLength, status, routine);
      return false;
    }
    if (ordinal >= first_ordinal) slots.push_back({start, length});
    start += std::int64_t{length} + 1;
  }
  return true;
}

// Single-element form of a character array: the texts overwrite consecutive
// values from the ordinal on. Every value is fetched before anything changes.
void PARZA1(std::int64_t ordinal, const std::vector<std::string>& texts, const ArrayIndexRanges& r,
            std::int32_t& status) {
  status = 0;
  std::vector<PoolSlot> slots;
  if (!pool_slots(r, ordinal, ordinal + static_cast<std::int64_t>(texts.size()) - 1, "PARZA1", 2, slots, status)) {
    return;
  }
  for (std::size_t n = 0; n < texts.size(); ++n) {
    pool_overwrite(gar_arrayvalueschar.vec(), slots[n].start, slots[n].length, texts[n]);
  }
}

// "*" form of a character array: the one text overwrites every value within
// the ranges.
void PARZA2(const std::string& text, const ArrayIndexRanges& r, std::int32_t& status) {
  status = 0;
  std::vector<PoolSlot> slots;
  if (!pool_slots(r, 1, element_count(r), "PARZA2", 1, slots, status)) return;
  each_in_ranges(r, [&](std::int64_t, std::int64_t, std::int64_t, std::int64_t o) {
    const PoolSlot& s = slots[static_cast<std::size_t>(o)];
    pool_overwrite(gar_arrayvalueschar.vec(), s.start, s.length, text);
  });
}

void refuse(std::int32_t& error, std::int32_t status, std::string_view text) {
  error = status;
  par_fail(text, kMessageLength, status, "PARARR");
}

// The values of a real or an integer array: one for every element within the
// ranges ("*"), or a list for consecutive elements from the one named. The
// statuses of a list with "*" and of one that runs off the end differ by type.
template <typename T>
void change_numbers(bool scale, const ArrayIndexRanges& r, const std::vector<T>& numbers, Vec<T> values,
                    std::int32_t range_status, std::int32_t runs_off_status, std::int32_t& error) {
  if (r.star) {
    if (numbers.size() > 1) return refuse(error, range_status, kRangeList);
    if (par_judging()) return;  // nothing changes before the base run
    if (scale && !scaled_in_ranges_finite(r, numbers.front(), values)) {
      error = kNotFiniteStatus;
      return;
    }
    return set_in_ranges(scale, r, numbers.front(), values);
  }
  const std::int64_t from = element_offset(r, r.low[0], r.low[1], r.low[2]);
  if (from + static_cast<std::int64_t>(numbers.size()) > element_count(r)) {
    return refuse(error, runs_off_status, kRunsOff);
  }
  if (par_judging()) return;
  if (scale) {
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (!finite_product(values(from + 1 + static_cast<std::int64_t>(n)), numbers[n])) {
        error = kNotFiniteStatus;
        return;
      }
    }
  }
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    T& element = values(from + 1 + static_cast<std::int64_t>(n));
    element = scale ? element * numbers[n] : numbers[n];
  }
}

// The name of the array a reference names, as written: its text before "(".
std::string array_name_of(std::string_view reference) {
  return std::string(text_trimmed(reference.substr(0, reference.find('('))));
}

// A function of one variable (a real array of dimensions (2, N),
// store/value_rules.hpp): the statement is applied to a copy of the array's
// values, which replaces them only when its abscissae still ascend, so that
// no case gives the interpolations what no description may. While the file
// is judged the copy is made from the values as the statements judged
// before would leave them (par_judged_arrays), and kept there; a product
// that is not a finite number is left to the case, where it is refused.
void change_pairs(bool scale, const ArrayIndexRanges& r, std::string_view reference, const std::vector<double>& numbers,
                  std::int32_t& error) {
  if (r.star && numbers.size() > 1) return refuse(error, 6, kRangeList);
  const std::int64_t count = element_count(r);
  const std::int64_t from = r.star ? 0 : element_offset(r, r.low[0], r.low[1], r.low[2]);
  if (!r.star && from + static_cast<std::int64_t>(numbers.size()) > count) return refuse(error, 7, kRunsOff);
  const Vec<double> store = gar_arrayvaluesreal.vec().tail(r.first_value, count);
  std::vector<double> values;
  const auto judged = par_judging() ? par_judged_arrays().find(r.first_value) : par_judged_arrays().end();
  if (judged != par_judged_arrays().end()) {
    values = judged->second;
  } else {
    values.assign(store.begin(), store.end());
  }
  const Vec<double> changed(values.data(), count);
  if (r.star) {
    if (scale && !scaled_in_ranges_finite(r, numbers.front(), changed)) {
      if (!par_judging()) error = kNotFiniteStatus;
      return;
    }
    set_in_ranges(scale, r, numbers.front(), changed);
  } else {
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (scale && !finite_product(changed(from + 1 + static_cast<std::int64_t>(n)), numbers[n])) {
        if (!par_judging()) error = kNotFiniteStatus;
        return;
      }
    }
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      double& element = changed(from + 1 + static_cast<std::int64_t>(n));
      element = scale ? element * numbers[n] : numbers[n];
    }
  }
  if (const std::int64_t pair = first_pair_out_of_order(values); pair != 0) {
    error = kValueRefusedStatus;
    std::string rule(kPairOrderRule);
    rule[0] = 'T';
    par_message("Array " + array_name_of(reference) + ": " + pair_out_of_order_text(values, pair, "would have") + "@" +
                    rule + " (a model description may not give them either): the statement changes nothing",
                3, kValueRefusedStatus, "PARARR");
    return;
  }
  if (par_judging()) {
    par_judged_arrays()[r.first_value] = std::move(values);
    return;
  }
  std::copy(values.begin(), values.end(), store.begin());
}

void change_reals(bool scale, const ArrayIndexRanges& r, std::string_view reference, std::string_view value,
                  std::int32_t& error) {
  std::vector<double> numbers;
  for (const std::string_view item : split_values(value, false)) {
    double v = 0.0;
    if (scale) {
      PARRVL(item, v, error);
    } else {
      PARRGT(item, v, error);
    }
    if (error != 0) return;
    numbers.push_back(v);
  }
  if (scale && numbers.size() > 1) return refuse(error, 4, "Can only supply list of values with CHANGE");
  if (holds_pairs(true, r.num_dims, r.dims[0])) {
    change_pairs(scale, r, reference, numbers, error);
  } else {
    change_numbers(scale, r, numbers, gar_arrayvaluesreal.vec().tail(r.first_value, element_count(r)), 6, 7, error);
  }
  if (error == kNotFiniteStatus) par_refuse_not_finite(reference, value, kNotFiniteStatus, "PARARR");
}

void change_integers(bool scale, const ArrayIndexRanges& r, std::string_view value, std::int32_t& error) {
  if (scale) return refuse(error, 4, "Cannot scale integer values");
  std::vector<std::int32_t> numbers;
  for (const std::string_view item : split_values(value, false)) {
    std::int32_t v = 0;
    PARIGT(item, v, error);
    if (error != 0) return;
    numbers.push_back(v);
  }
  change_numbers(false, r, numbers, gar_arrayvaluesint.vec().tail(r.first_value, element_count(r)), 4, 5, error);
}

void change_characters(bool scale, const ArrayIndexRanges& r, std::string_view value, std::int32_t& error) {
  if (scale) return refuse(error, 4, "Cannot scale character values");
  std::vector<std::string> texts;
  for (const std::string_view item : split_values(value, true)) {
    std::string text(kPoolElementLength, kBlank);
    PARZVL(item, text, error);
    if (error != 0) return;
    texts.push_back(std::move(text));
  }
  if (r.star) {
    if (texts.size() > 1) return refuse(error, 6, kRangeList);
    if (par_judging()) return;
    return PARZA2(texts.front(), r, error);
  }
  // The values after the array's last one belong to other arrays.
  const std::int64_t from = element_offset(r, r.low[0], r.low[1], r.low[2]);
  if (from + static_cast<std::int64_t>(texts.size()) > element_count(r)) return refuse(error, 7, kRunsOff);
  if (par_judging()) return;
  PARZA1(from + 1, texts, r, error);
}

}  // namespace

void PARARR(std::string_view command, std::string_view reference, std::string_view value, std::int32_t submodel,
            std::int32_t& error) {
  error = 0;
  const std::string_view whole = text_trimmed(reference);
  std::int32_t m = submodel;
  std::size_t rest = 0;
  if (read_submodel_prefix(whole, submodel, 0, m, rest) != 0) {
    return refuse(error, 1, "Unrecognised submodel name@" + std::string(reference));
  }
  const std::string_view text = whole.substr(rest);
  std::int32_t paren = 0;
  SQNDEX(text, "(", paren);
  if (paren == 0) return refuse(error, 2, "Invalid entity reference syntax@" + text_padded(text, kReferenceLength));
  const std::int32_t array = find_array(m, text.substr(0, static_cast<std::size_t>(paren) - 1));
  if (array == 0) {
    // What the reference could have been: the case language is upper case.
    error = 3;
    par_message("Unrecognised entity name@" + std::string(reference.substr(0, kReferenceLength)) +
                    "@Not a conductor (GL, GR, GF, GV, M, GP) nor an array of the submodel: entity keywords, array "
                    "and submodel names are upper case, as the model description writes them",
                3, 3, "PARARR");
    return;
  }
  ArrayIndexRanges r;
  PARAIN(array, text.substr(static_cast<std::size_t>(paren) - 1), r, error);
  if (error != 0) return;
  const bool scale = text_equal(command, "SCALE");
  switch (r.type) {
    case 1: return change_integers(scale, r, value, error);
    case 2: return change_reals(scale, r, reference, value, error);
    default: return change_characters(scale, r, value, error);
  }
}

}  // namespace tna
