/*
 * Runs the base case: sets the parameter name "ORIGINAL", then runs the model's initial block
 * followed by its execution block, always reporting status 0.
 */
#include "store/run_loop.hpp"

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"

namespace tna {

void run_base_case(std::int32_t par_present, std::string_view model_name, std::int32_t& status) {
  (void)par_present;
  (void)model_name;
  status = 0;
  gcc_setparnam("ORIGINAL");
  model_blocks().IN0001();
  model_blocks().EXECTN();
}

}  // namespace tna
