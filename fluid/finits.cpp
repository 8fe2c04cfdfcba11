#include "fluid/finits.hpp"

#include "frame/flags.hpp"
#include "frame/messages.hpp"

namespace tna {

void FINITS(std::string_view zlabel, std::int32_t spec) {
  (void)zlabel;
  (void)spec;
  if (FLAGS.NumFluidNodes <= 0) return;
  SETERX("FINITS: Fluid initial states are not computed by this build@The fluid solutions are not part of it", 4, 1,
         "FINITS");
}

}  // namespace tna
