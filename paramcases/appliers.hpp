// The appliers of CHANGE, SCALE, ON and OFF statements, by what the reference
// names. Each gets the command word ("CHANGE" or "SCALE"; ON and OFF arrive
// as "CHANGE" of a conductor with the value "ON" or "OFF"), the reference, the
// value text, the current submodel (1 the top model) and the statement's
// error flag; each reports its own failures and sets the flag, after which
// the statement has changed nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// Node attributes: `code` is the entity found by ENTFND (a built-in code or
// the negative ordinal of a user-defined node entity); `reference` is the text
// after "<entity>:" or the node number after the entity.
void PARNOD(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error);

// Conductors and mass-flow links: `code` the entity, `reference` the part
// that starts with its submodel prefix or its "(".
void PARCND(std::string_view command, std::int32_t code, std::string_view reference, std::string_view value,
            std::int32_t submodel, std::int32_t& error);

// User array elements: the whole reference, "NAME(i[,j[,k]])".
void PARARR(std::string_view command, std::string_view reference, std::string_view value, std::int32_t submodel,
            std::int32_t& error);

}  // namespace tna
