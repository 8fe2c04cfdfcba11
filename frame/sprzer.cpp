#include <algorithm>

#include "frame/array_utils.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

namespace {

// The element count to clear: the entity count times the node count, never
// more than the array holds (both come from the same FLAGS and SPRSIZ words).
std::int32_t clear_count(std::int64_t entities, std::int64_t nodes, std::int64_t size) {
  return static_cast<std::int32_t>(std::min(entities * nodes, size));
}

}  // namespace

void SPRZER() {
  const std::int64_t r = SPRSIZ(5);
  const std::int64_t i = SPRSIZ(4);
  const std::int64_t c = SPRSIZ(3);
  const std::int64_t nt = FLAGS.NumThermalNodes;
  const std::int64_t nf = FLAGS.NumFluidNodes;
  std::int32_t status = 0;
  if (r * nt > 0) {
    Szerod(clear_count(r, nt, gar_thermalnodeuserentityvalsreal.size()), gar_thermalnodeuserentityvalsreal, status);
  }
  if (r * nf > 0) {
    Szerod(clear_count(r, nf, gar_fluidnodeuserentityvalsreal.size()), gar_fluidnodeuserentityvalsreal, status);
  }
  if (i * nt > 0) {
    SZEROI(clear_count(i, nt, gar_thermalnodeuserentityvalsint.size()), gar_thermalnodeuserentityvalsint, status);
  }
  if (i * nf > 0) {
    SZEROI(clear_count(i, nf, gar_fluidnodeuserentityvalsint.size()), gar_fluidnodeuserentityvalsint, status);
  }
  if (c * nt > 0) {
    SZEROZ(clear_count(c, nt, gar_thermalnodeuserentityvalschar.size()), gar_thermalnodeuserentityvalschar, status);
  }
  if (c * nf > 0) {
    SZEROZ(clear_count(c, nf, gar_fluidnodeuserentityvalschar.size()), gar_fluidnodeuserentityvalschar, status);
  }
}

}  // namespace tna
