/*
 * Asks the model directory for the path of the current submodel MODEL, using a blank buffer, and
 * copies the used part of it, or an error text, into the result.
 */
#include "heaters_acd/submod.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "frame/control_constants.hpp"
#include "store/model_directory.hpp"

namespace tna {

void SUBMOD(std::string_view attrib, TextRef result) {
  std::string path(kSubmodPathLength, kBlank);
  std::int32_t length = 0;
  std::int32_t status = 0;
  LSUBMD(attrib, GLOI.MODEL, length, path, status);
  if (status == 0 || status == 3) {
    // Status 3 counts as success too, and the reported length is clamped to the buffer.
    const auto used = static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, kSubmodPathLength));
    text_assign(result, std::string_view(path).substr(0, used));
  } else if (status == 1) {
    text_assign(result, "SUBMOD: Invalid argument ATTRIB");
  } else {
    text_assign(result, "SUBMOD: Unexpected error");
  }
}

}  // namespace tna
