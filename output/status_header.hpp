// The solution status header: where the running solution stands (time,
// running solution routine, convergence, balance and stability figures of the
// kind of solution in progress), printed before a nodal table and before the
// temperature warning.
#pragma once

#include <cstdint>

#include "runtime/text.hpp"

namespace tna {

// An edit descriptor for the value in a field of `width` columns: the fixed
// form "F<w>.<d>" while the value is readable with `decimals` decimals and
// `significant` significant digits, else the exponent form
// "1P, E<w>.<s-1>, 0P"; "F<w>.0" for the undefined value. Numbers are written
// in two columns ("F10. 4"), which a format text reads as "F10.4".
FixedText<14> LFMTR(std::int32_t width, std::int32_t decimals, std::int32_t significant, double value);

// Prints the status block for the kind of solution that SOLVER and MODULE
// name, on the printed output; starts a new page first when 9 lines or fewer
// are left. A node reference (NCSGMN, FNCSGM) that is undefined or outside
// the nodes prints no locator.
void PRHEAD();

}  // namespace tna
