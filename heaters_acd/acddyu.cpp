/*
 * Passes each call of the hook straight to acds_dynamicupdate.
 */
#include "heaters_acd/acddyu.hpp"

#include "heaters_acd/acds_manager.hpp"

namespace tna {

void ACDDYU() { acds_dynamicupdate(); }

}  // namespace tna
