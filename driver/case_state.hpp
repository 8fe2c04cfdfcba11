// The process-wide state of a run that a case starting again from the loaded
// state must not inherit from the runs before it. The state file restore
// (RSTCOM) brings back the global records and arrays; this is the one list of
// what lies outside them (case_state.cpp says, item by item, what is reset
// and what carries from case to case, and why).
#pragma once

namespace tna {

// Resets every subsystem's case-scoped state. The run loop calls it on the
// "!INITIAL" path right after the state file restore, before the initial block.
void reset_case_state();

}  // namespace tna
