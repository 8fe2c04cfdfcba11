// Group node lists: the internal node indices that a group request
// (submodel, node group "THERMAL", "FLUID" or "BOTH", ZLABEL) selects, with a
// cache of the first 100 distinct requests that succeeded.
//
// The cache is kept for the whole run and never invalidated: a cached list
// stays as it was computed, even when node statuses change later.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

inline constexpr std::int32_t kGroupListCacheEntries = 100;
inline constexpr std::size_t kGroupListZlabelLength = 512;
inline constexpr std::size_t kGroupNameLength = 7;

// spec and range_submodel: 1 the whole model, m >= 2 m and its descendants,
// -m submodel m only (callers pass the same value for both). group_name is
// compared over its first 7 characters; "THERMAL" and "BOTH" select thermal
// nodes, "FLUID" and "BOTH" fluid nodes, anything else nothing. With
// include_x 0 thermal nodes of status "X" are left out. The list receives the
// selected nodes in ascending index order (thermal, then fluid nodes) in
// list(1 .. count); at most capacity entries (and never more than the list's
// size) are written.
// Status 0 on success; 1 on any failure (invalid submodel arguments, more
// nodes than the capacity, a ZLABEL failure reported by NDOFZL); count then
// holds what was gathered and nothing is cached. A cached list longer than
// this call's capacity fails in the same way as evaluating it would.
void Lschnd(std::int32_t spec, std::int32_t capacity, std::string_view group_name, std::int32_t include_x,
            std::string_view caller, std::int32_t range_submodel, std::string_view zlabel, std::int32_t& status,
            Vec<std::int32_t> list, std::int32_t& count);

// Number of cached requests.
std::int32_t lschnd_cached_lists();
// Empties the cache; for tests only (the run never clears it).
void lschnd_reset_for_tests();

}  // namespace tna
