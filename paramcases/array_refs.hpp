// User-array references of parameter cases and per-case CSV columns:
// "[PATH:]NAME(i[,j[,k]])", one index per dimension of the array, each a
// number from 1 to the dimension or "*" (the whole dimension).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tna {

inline constexpr std::size_t kArrayNameLength = 18;

// What an index text names in one array.
struct ArrayIndexRanges {
  std::int32_t first_value = 0;               // position of the first value in the store of its type
  std::int32_t type = 0;                      // 1 integer, 2 real, 3 character
  std::int32_t num_dims = 0;                  // 1 to 3
  std::array<std::int32_t, 3> dims{1, 1, 1};  // 1 beyond num_dims
  std::array<std::int32_t, 3> low{1, 1, 1}, high{1, 1, 1};
  bool star = false;  // some index was "*"
};

// Offset (from 0) of element (i, j, k) from the array's first value.
inline std::int64_t element_offset(const ArrayIndexRanges& r, std::int64_t i, std::int64_t j, std::int64_t k) {
  return (i - 1) + std::int64_t{r.dims[0]} * (j - 1) + std::int64_t{r.dims[0]} * r.dims[1] * (k - 1);
}

inline std::int64_t element_count(const ArrayIndexRanges& r) { return std::int64_t{r.dims[0]} * r.dims[1] * r.dims[2]; }

// Every element within the ranges, in storage order (the first index
// fastest): f(i, j, k, offset).
template <typename F>
void each_in_ranges(const ArrayIndexRanges& r, F&& f) {
  for (std::int64_t k = r.low[2]; k <= r.high[2]; ++k)
    for (std::int64_t j = r.low[1]; j <= r.high[1]; ++j)
      for (std::int64_t i = r.low[0]; i <= r.high[0]; ++i) f(i, j, k, element_offset(r, i, j, k));
}

// The array reference (1 .. NumAllArrays) of the array whose name, cut to 18
// characters, is `name` among submodel m's arrays (the first such); 0 when
// the submodel has none of that name.
std::int32_t find_array(std::int32_t m, std::string_view name);

// Reads the index text (from its "(" on; the first ")" ends it) against the
// array's descriptor. Status 0 done; 1 no ")"; 2 an index outside 1 to its
// dimension; 3 an index that is neither digits nor "*"; 4 more indices than
// dimensions; 5 fewer; 6 the descriptor cannot be read (or does not lie within
// the value stores); 7 not a real, integer or character array. Each failing
// index is reported (routine "PARAIN"); the status is the last one set.
void PARAIN(std::int32_t array, std::string_view index_text, ArrayIndexRanges& r, std::int32_t& status);

}  // namespace tna
