// Memory for large arrays that are written once and read often (the
// solutions' kept copies): a block of at least kLargeBlock bytes is a mapping
// of its own, aligned to and sized in whole large pages (kLargePage) and
// offered to the kernel for transparent large pages, so that first touching
// it takes one fault per 2 MiB instead of one per 4 KiB page (and, on the
// machines measured, half the time per byte). Smaller blocks are heap blocks.
// Where the kernel offers no such pages the advice is ignored and the block
// is an ordinary mapping.
#pragma once

#include <cstddef>

namespace tna {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// A block of at least `bytes` (its size in `capacity`), contents not set;
// std::bad_alloc when there is no room.
void* take_block(std::size_t bytes, std::size_t& capacity);
// Gives back a block of take_block() with the capacity it reported.
void give_block(void* block, std::size_t capacity) noexcept;

}  // namespace tna
