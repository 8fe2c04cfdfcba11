#include "store/run_loop.hpp"

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/messages.hpp"

namespace tna {

void PARAMX(std::int32_t par_present, std::string_view model_name, std::int32_t& status) {
  (void)model_name;
  status = 0;
  gcc_setparnam("ORIGINAL");
  if (par_present != 0) {
    SETERX("PARAMX: Parameter cases are not run by this build@Remove the parameter-case file to run the base case", 4,
           6, "PARAMX");
    return;
  }
  if (FLAGS.NumFluidNodes > 0) {
    SETERX("PARAMX: Models with fluid nodes are not run by this build@The fluid solutions are not part of it", 4, 7,
           "PARAMX");
    return;
  }
  model_blocks().IN0001();
  model_blocks().EXECTN();
}

}  // namespace tna
