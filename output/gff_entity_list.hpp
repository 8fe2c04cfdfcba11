// The GFF entity string: the text with which a user chooses what a TMD results
// file records (node entities, conductor kinds, constants).
//
//   NODES[(item, ...)], CONDUCTORS[(GL, GR, GF, GV, M, GP)], CONSTANTS[(...)]
//
// A blank string selects everything. Faults in the string are reported
// (severity 3, routine "ParseGffEntityList") and parsing goes on; what was
// selected so far stands.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// Built-in node entity codes 1 to 41, in entity code order.
inline constexpr std::int32_t kGffBuiltinEntities = 41;
extern const std::array<std::string_view, kGffBuiltinEntities> kGffEntityCodes;
// Conductor kinds in flag order.
inline constexpr std::int32_t kGffConductorKinds = 6;
extern const std::array<std::string_view, kGffConductorKinds> kGffConductorCodes;

// Parses the entity string on behalf of `caller`. user_names is the user node
// entity name table SPRNOD (names_per_kind x kinds, column 1 real, 2 integer,
// 3 character); ns, ni, nr the numbers of character, integer and real user
// entities. Results: the three block flags (1 = selected), the node entity
// flags (41 + nr + ni + ns entries: built-in codes, then user real, integer and
// character entities) and the six conductor-type flags (GL GR GF GV M GP).
// Flag lists shorter than that are written only as far as they reach.
void GffParseEntityList(std::string_view entity_string, std::string_view caller, TextVec user_names,
                        std::int64_t names_per_kind, std::int64_t kinds, std::int32_t ns, std::int32_t ni,
                        std::int32_t nr, std::int32_t& nodes_flag, std::int32_t& conductors_flag,
                        std::int32_t& constants_flag, std::span<std::int32_t> node_flags,
                        std::span<std::int32_t> conductor_flags);

}  // namespace tna
