// The hook of the VARIABLES1 block: the analysis-case loads and radiative
// conductors follow the solution time (acds_dynamicupdate). Does nothing while
// no analysis-case file is open.
#pragma once

namespace tna {

void ACDDYU();

}  // namespace tna
