// Names from descriptions that become file names stay in the folder they are
// used in: a model's name gives the run's <stem>.MDB, <stem>.MON and the rest,
// and <model name>.acd, all in the run's folder. Such a name holds no folder
// separator of any system ("/" or "\") and is not ".." (trailing blanks aside).
#pragma once

#include <string_view>

namespace tna {

// What takes the name out of its folder ("holds a \"/\"", ...), or an empty
// text when nothing does.
inline std::string_view out_of_folder_reason(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.find('/') != std::string_view::npos) return "holds a \"/\"";
  if (name.find('\\') != std::string_view::npos) return "holds a \"\\\"";
  if (name == "..") return "names the parent folder";
  return {};
}

}  // namespace tna
