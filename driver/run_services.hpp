// The run's wiring: every subsystem above the frame and the store installs its
// routines into the seams of the layers below it (the frame's close steps, the
// set-up hooks, the thermal solutions' outside calls). The entry program of a
// model calls register_run_services() once, before the set-up.
#pragma once

namespace tna {

// Installs every subsystem's routines into the seams, in layer order.
void register_run_services();

// Resets the state of every subsystem (frame, store and all above) and the
// seams to their defaults, for tests.
void reset_all_for_tests();

}  // namespace tna
