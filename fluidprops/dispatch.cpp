#include "fluidprops/dispatch.hpp"

#include "fluidprops/dispatchers.hpp"

namespace tna::fluidprops {
namespace {

// The dispatchers of the property layer answer the library's own requests.
constexpr Dispatch kDefaults{tna::XRHO, tna::XRHOS, tna::XTEMPS, tna::FTYPEI, tna::FTYPEC};

Dispatch& current() {
  static Dispatch d = kDefaults;
  return d;
}

}  // namespace

void set_dispatch(const Dispatch& d) { current() = d; }
void reset_dispatch() { current() = kDefaults; }
const Dispatch& dispatch() { return current(); }

}  // namespace tna::fluidprops
