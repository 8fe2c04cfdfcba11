// Values in the packed character pools of the model (character user constants
// and character array values): elements of 133 characters read as one long
// text in which every value ends with a NUL. A value is changed in place over
// the length it has, so the NUL that ends it never moves and the values after
// it stay where they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

inline constexpr std::int32_t kPoolElementLength = 133;

// The value that starts at character `start` (from 1) of the pool: its length
// up to its NUL and its text, cut to the text field. false when the pool is
// not one of 133-character elements, start lies outside it or no NUL follows.
bool pool_fetch(TextVec pool, std::int64_t start, std::int32_t& length, TextRef text);

// The whole value that starts at character `start`: false as pool_fetch.
bool pool_text(TextVec pool, std::int64_t start, std::string& text);

// Writes the text over `length` characters from `start`, cut or blank-padded
// to that length. The caller has fetched the value that starts there.
void pool_overwrite(TextVec pool, std::int64_t start, std::int32_t length, std::string_view text);

}  // namespace tna
