/*
 * Clears, in one call, the kept state of the frame and of each store subsystem, so that one test
 * starts without another's leftovers.
 */
#include "store/store_reset.hpp"

#include "frame/run_end.hpp"
#include "store/acd_arrays.hpp"
#include "store/group_nodes.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/run_setup.hpp"

namespace tna {

void store_reset_for_tests() {
  frame_reset_for_tests();
  reset_load_seams();
  reset_run_setup_hooks();
  ndssmd_reset();
  lschnd_reset_for_tests();
  acda_reset_for_tests();
}

}  // namespace tna
