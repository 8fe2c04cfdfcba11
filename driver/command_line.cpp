/*
 * Stops a model run before anything is opened when it was given arguments or when
 * TNA_WARNING_LIMIT is set but parse_warning_limit rejects it: one line goes to standard error and
 * the process exits with status 2, and quoted_value shortens and masks the rejected value for that
 * line.
 */
#include "driver/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/messages.hpp"

namespace tna {

namespace {

// The value as the refusal quotes it: at most 40 characters, anything but a
// printable character shown as "?".
std::string quoted_value(std::string_view value) {
  std::string shown;
  // Only the first 40 characters are shown, and a tab or any other non-printable byte becomes "?";
  // a 50-character value prints as its first 40 characters followed by "...".
  for (const char c : value.substr(0, 40)) shown += (c >= ' ' && c <= '~') ? c : '?';
  if (value.size() > 40) shown += "...";
  return "\"" + shown + "\"";
}

}  // namespace

void refuse_arguments(int argc, const char* const* argv) {
  std::string_view program = argc >= 1 && argv[0] != nullptr ? argv[0] : "model";
  // The message names only the last path part, so "/opt/run/model" prints as "model".
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  if (argc > 1) {
    std::fprintf(stderr, "%.*s: takes no arguments; run it without any in the folder of the model's data files\n",
                 static_cast<int>(program.size()), program.data());
    std::exit(2);
  }
  const char* limit = std::getenv(kWarningLimitVariable);
  if (limit != nullptr && !parse_warning_limit(limit)) {
    std::fprintf(stderr, "%.*s: %s=%s is not a whole number of 0 or more (0: no limit); nothing was run\n",
                 static_cast<int>(program.size()), program.data(), kWarningLimitVariable, quoted_value(limit).c_str());
    std::exit(2);
  }
}

}  // namespace tna
