// One reset of everything the frame and the store keep between calls (frame
// records, arrays and seams, the model's blocks, the load seams, the set-up
// hooks, the model directory's search state, the group node-list cache, the
// analysis-case arrays state), for tests. A later subsystem adds its own reset
// here.
#pragma once

namespace tna {

void store_reset_for_tests();

}  // namespace tna
