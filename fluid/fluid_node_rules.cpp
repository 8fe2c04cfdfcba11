#include "fluid/fluid_node_rules.hpp"

#include <string>

#include "frame/messages.hpp"
#include "frame/strings.hpp"

namespace tna {

void refuse_unknown_fluid(std::string_view name, std::int32_t k) {
  std::string given(text_trimmed(name));
  for (char& c : given) {
    if (c < ' ' || c > '~') c = '?';
  }
  node_fatal_message("Unrecognised fluid type.@Fluid specified: '" + given + "'@", fluid_node_index(k), 1, "FTYPEI");
}

}  // namespace tna
