/*
 * Resolves user-array references for parameter cases. find_array turns a name into an array
 * reference by searching only one submodel's slice of the array names, which the model directory
 * bounds. PARAIN takes that reference, reads the array's descriptor through APARS, checks that its
 * values lie within the store of its type, and parses the index text into per-dimension ranges.
 * PARARR calls find_array first and passes a nonzero result to PARAIN.
 */
#include "paramcases/array_refs.hpp"

#include <algorithm>
#include <string>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/search_sort.hpp"
#include "frame/strings.hpp"
#include "heaters_acd/interp_arrays.hpp"
#include "paramcases/records.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace {

constexpr std::size_t kMessageLength = 300;

// Whether the array's values lie within the store of its type (character
// arrays: its first value within the pool; the values end where their NULs
// say).
bool values_in_store(std::int32_t type, std::int64_t first, std::int64_t product) {
  if (first < 1) return false;
  switch (type) {
    // With first counted from 1, the last value sits at first - 1 + product: first 5 and product 3
    // need a store of at least 7.
    case 1: return first - 1 + product <= gar_arrayvaluesint.size();
    case 2: return first - 1 + product <= gar_arrayvaluesreal.size();
    // Only the first character value is checked, against the pool's total characters (elements
    // times element length).
    default: return first <= gar_arrayvalueschar.size() * gar_arrayvalueschar.elem_len();
  }
}

}  // namespace

std::int32_t find_array(std::int32_t m, std::string_view name) {
  // Column m + 1 must exist because a submodel's name count is the difference between columns m
  // and m + 1.
  if (m < 1 || m > FLAGS.NumSubmodels || model_directory().cols() < m + 1) return 0;
  const Mat<std::int32_t> d = model_directory();
  const std::int64_t before = d(kDirArrayNames, m);
  const std::int64_t count = std::int64_t{d(kDirArrayNames, m + 1)} - before;
  if (count < 1 || before < 0 || before + count > gar_arraynames.size()) return 0;
  const TextVec names = gar_arraynames.vec();
  // A view of submodel m's names only, so a name in another submodel is never matched.
  const TextVec own(names.data() + before * names.elem_len(), count, names.elem_len());
  std::int32_t status = 0, found = 0, place = 0;
  SRFNDZ(own, static_cast<std::int32_t>(count), name.substr(0, std::min(name.size(), kArrayNameLength)), status, found,
         place);
  // place is counted within the slice; adding before gives the array's reference among all arrays.
  return found == 1 ? static_cast<std::int32_t>(before + place) : 0;
}

void PARAIN(std::int32_t array, std::string_view index_text, ArrayIndexRanges& r, std::int32_t& status) {
  status = 0;
  r = ArrayIndexRanges{};
  const auto fail = [&status](std::int32_t number, const std::string& text) {
    status = number;
    par_fail(text, kMessageLength, number, "PARAIN");
  };
  std::int32_t descriptor = 0, size = 0, product = 0, error = 0;
  std::array<std::int32_t, 3> dims{1, 1, 1};
  APARS(array, descriptor, r.first_value, r.num_dims, Vec<std::int32_t>(dims.data(), 3), size, product, r.type, error,
        "PARAIN");
  // A type outside 1 to 3 is left for the status 7 check rather than becoming status 6.
  if (error == 0 && r.type >= 1 && r.type <= 3 &&
      (r.num_dims < 1 || r.num_dims > 3 || !values_in_store(r.type, r.first_value, product))) {
    error = 1;
  }
  if (error != 0) return fail(6, "Cannot find array name in data base@ContactCentral Support");
  if (r.type < 1 || r.type > 3) return fail(7, "Only Real, Integer and Character arrays supported");
  // Unused dimensions become 1 so that element_offset and element_count hold for arrays of any
  // rank.
  for (std::int32_t i = 0; i < 3; ++i) r.dims[i] = i < r.num_dims ? dims[i] : 1;

  const std::size_t close = index_text.find(')');
  if (index_text.empty() || index_text.front() != '(' || close == std::string_view::npos) {
    return fail(1, "Invalid array reference syntax@" + std::string(index_text));
  }
  std::size_t pos = 1;
  std::int32_t i = 0;  // dimensions read
  while (pos < close) {
    if (i >= r.num_dims) {
      fail(4, "Too many indices for this array");
      break;
    }
    const std::size_t comma = std::min(index_text.find(',', pos), close);
    const std::string_view index = index_text.substr(pos, comma - pos);
    if (index == "*") {
      r.low[i] = 1;
      r.high[i] = r.dims[i];
      r.star = true;
    } else {
      std::int32_t ok = 0, n = 0;
      IINTC2(index, static_cast<std::int32_t>(index.size()), ok, n);
      // A bad index sets its status and the loop goes on, so every bad index is reported.
      if (ok != 1) {
        fail(3, "Array index not an integer");
      } else if (n < 1 || n > r.dims[i]) {
        fail(2, "Array reference out of bounds");
      } else {
        r.low[i] = r.high[i] = n;
      }
    }
    // For "(2,*)" the indices "2" and "*" are read, then pos reaches the ")" and the loop ends
    // with two dimensions read.
    pos = comma < close ? comma + 1 : close;
    ++i;
  }
  // After the break for too many indices, status 4 is kept rather than replaced by 5.
  if (i < r.num_dims && status != 4) fail(5, "Too few indices for this array");
}

}  // namespace tna
