#include "paramcases/pool.hpp"

#include <limits>

#include "frame/strings.hpp"

namespace tna {

namespace {

// Characters of the pool; -1 when it is not a pool of 133-character elements
// that 32-bit positions can address.
std::int64_t pool_chars(TextVec pool) {
  const std::int64_t chars = pool.size() * pool.elem_len();
  if (pool.elem_len() != kPoolElementLength || chars > std::numeric_limits<std::int32_t>::max()) return -1;
  return chars;
}

}  // namespace

bool pool_fetch(TextVec pool, std::int64_t start, std::int32_t& length, TextRef text) {
  length = 0;
  const std::int64_t chars = pool_chars(pool);
  if (chars < 1 || start < 1 || start > chars) return false;
  std::int32_t status = 0;
  DBFZPK(pool, static_cast<std::int32_t>(pool.size()), static_cast<std::int32_t>(chars),
         static_cast<std::int32_t>(start), length, text, status);
  // Status 1 only says the text was cut: the length is still the value's.
  return status >= 0 && length >= 0;
}

bool pool_text(TextVec pool, std::int64_t start, std::string& text) {
  text.clear();
  std::int32_t length = 0;
  std::string probe(1, kBlank);
  if (!pool_fetch(pool, start, length, TextRef(probe.data(), probe.size()))) return false;
  text.assign(static_cast<std::size_t>(length), kBlank);
  return length == 0 || pool_fetch(pool, start, length, TextRef(text.data(), text.size()));
}

void pool_overwrite(TextVec pool, std::int64_t start, std::int32_t length, std::string_view text) {
  if (length < 1) return;
  std::int32_t place = static_cast<std::int32_t>((start - 1) % kPoolElementLength) + 1;
  std::int32_t element = static_cast<std::int32_t>((start - 1) / kPoolElementLength) + 1;
  SMOVVA(text, length, place, element, pool);
}

}  // namespace tna
