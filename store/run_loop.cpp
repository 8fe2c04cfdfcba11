#include "store/run_loop.hpp"

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"

namespace tna {

void refuse_fluid_models() {
  if (FLAGS.NumFluidNodes > 0) {
    SETERX("PARAMX: Models with fluid nodes are not run by this build@The fluid solutions are not part of it", 4, 7,
           "PARAMX");
  }
}

void run_base_case(std::int32_t par_present, std::string_view model_name, std::int32_t& status) {
  (void)par_present;
  (void)model_name;
  status = 0;
  gcc_setparnam("ORIGINAL");
  refuse_fluid_models();
  model_blocks().IN0001();
  model_blocks().EXECTN();
}

}  // namespace tna
