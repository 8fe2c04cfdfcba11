// Entity codes: the built-in node, conductor and link entities with their
// mnemonics, the user-defined node entities of the model (SPRSIZ/SPRNOD), and
// the bookkeeping of an entity list (ZENTS) while it is parsed.
//
// Codes 1-58 are built in (1-41 node entities, 42-47 conductor and link kinds,
// 48 "G" for all six of them, 49-58 the node status letters). User-defined
// node entities take 100 x kind + item: 101-199 real, 201-299 integer,
// 301-399 character.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::int32_t kNumEntityCodes = 58;
inline constexpr std::int32_t kNumNodeEntityCodes = 41;
// "G": all conductor and link kinds (the six codes below it).
inline constexpr std::int32_t kConductorGroupCode = 48;

// Value kinds of ENTRIC.
inline constexpr std::int32_t kEntityReal = 1;
inline constexpr std::int32_t kEntityInteger = 2;
inline constexpr std::int32_t kEntityCharacter = 3;

// Mnemonic of codes 1-58, blank-padded to 3 characters; three blanks for any
// other code.
FixedText<3> ENTNAM(std::int32_t code);

// Value kind: 3 (character) for codes 1, 24, 29, 36 and every code above 300;
// 2 (integer) for 201-299; 1 (real) for every other code.
std::int32_t ENTRIC(std::int32_t code);

// Node kind: 1 thermal only (3-8, 10-14), -1 fluid only (15-24, 28-100), 0 for
// both (1, 2, 9, 25-27) and for every other code.
std::int32_t ENTYP(std::int32_t code);

// Splits a user-defined code into kind and item and gives its 18-character
// name. Codes that name no declared entity give kind 0, item 0 and a blank name.
void SPRNAM(std::int32_t code, std::int32_t& kind, std::int32_t& item, TextRef name);

// The entity whose name is the longest prefix of the text (case-sensitive):
// result = the code 1-58 of a built-in mnemonic, or -k for the k-th
// user-defined entity counted over real, then integer, then character names;
// 0 when nothing matches. name receives the mnemonic or the entity's name,
// matched_length the number of characters matched. Among equally long
// matches the built-in code, then the earlier name, wins.
void ENTFND(std::string_view text, TextRef name, std::int32_t& result, std::int32_t& matched_length);

// Classifies a node entity name by the entity ENTFND finds for it: thermal
// and fluid flags 1 where it applies (both for user-defined entities). A name
// that matches nothing sets the error flag and reports "Unrecognised node
// entity" (severity 3).
void ENTNTP(std::string_view name, std::int32_t& thermal, std::int32_t& fluid, std::int32_t& error);

// Records one entity code of an entity list being parsed. list holds count
// codes; taken(code) is 1 for codes already listed. The group code (48 for
// the nodal table print) adds the six codes below it that are not yet taken.
// In every case conductor_flag is set to 1 for the group code and the six
// below it, node_flag to 1 for any other code; the other flag is left as it
// was, so that both tell what the whole list holds.
// Status 0 done; 1 the code was already taken (warning naming the caller,
// list unchanged); 3 some codes of the group were already taken and were
// skipped; 2 the code lies outside the taken flags or the list has no room
// for what it would add (nothing is added then).
void LSNTID(std::int32_t group, std::int32_t code, std::string_view caller, Vec<std::int32_t> list,
            std::int32_t& conductor_flag, Vec<std::int32_t> taken, std::int32_t& node_flag, std::int32_t& count,
            std::int32_t& status);

}  // namespace tna
