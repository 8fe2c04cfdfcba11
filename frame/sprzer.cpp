#include <algorithm>

#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

namespace {

// The first min(count, size) elements; counts below 1 touch nothing.
template <typename T>
void zero_first(Array<T>& array, std::int64_t count) {
  const std::int64_t n = std::min(count, array.size());
  if (n > 0) std::fill(array.data(), array.data() + n, T{});
}

void blank_first(TextArray& array, std::int64_t count) {
  const std::int64_t n = std::min(count, array.size());
  if (n > 0) std::fill(array.data(), array.data() + n * array.elem_len(), ' ');
}

}  // namespace

void SPRZER() {
  const std::int64_t r = SPRSIZ(5);
  const std::int64_t i = SPRSIZ(4);
  const std::int64_t c = SPRSIZ(3);
  const std::int64_t nt = FLAGS.NumThermalNodes;
  const std::int64_t nf = FLAGS.NumFluidNodes;
  if (r * nt > 0) zero_first(gar_thermalnodeuserentityvalsreal, r * nt);
  if (r * nf > 0) zero_first(gar_fluidnodeuserentityvalsreal, r * nf);
  if (i * nt > 0) zero_first(gar_thermalnodeuserentityvalsint, i * nt);
  if (i * nf > 0) zero_first(gar_fluidnodeuserentityvalsint, i * nf);
  if (c * nt > 0) blank_first(gar_thermalnodeuserentityvalschar, c * nt);
  if (c * nf > 0) blank_first(gar_fluidnodeuserentityvalschar, c * nf);
}

}  // namespace tna
