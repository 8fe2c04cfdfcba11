#include "paramcases/parwrt.hpp"

namespace tna {

void PARWRT(std::string_view block) { (void)block; }

}  // namespace tna
