// The heater manager's own state, shared by its definition, update and status
// parts: the heater list in definition order and the first-pass flag.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "heaters_acd/heater_manager.hpp"

namespace tna::heater_detail {

// Records keep their place (and address) for the whole run.
std::deque<HeaterRecord>& heaters();
// 1 at start; every VARIABLES2 pass sets it, every VARIABLES1 pass clears it.
std::int32_t& first_v1();

// "Heater: " and the name at its full length for model <= 1; otherwise
// "Heater: ", the name without trailing blanks, "<NL>Model: " and the
// submodel's 24-character name; cut or blank-padded to 170 characters.
std::string heater_context(std::string_view name, std::int32_t model);

// The message text + context in a 500-character field, without trailing blanks.
std::string heater_message(std::string_view text, std::string_view context);

}  // namespace tna::heater_detail
