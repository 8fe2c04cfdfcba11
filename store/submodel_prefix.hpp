// Submodel prefixes: level names each followed by ":", read relative to a
// current submodel, in node lists, entity references and node pairs.
//
// The directory is the model directory of model_directory.hpp (levels in word
// 1, subtree sizes in word 2); names are the 24-character submodel names.
// Stored names are compared exactly with a name upper-cased by SLTOU.
//
// Statuses of SNMLVL, SNMLVX and SNMINC: -1 the directory or the submodel
// count is empty; 1 a start or current submodel outside 1 .. submodel count;
// 2 no level name or a negative level; SNMINC adds 3 for a failure of a deeper
// level and 4 when more submodels match than its found list holds. The
// submodel count is never taken beyond what the directory and the names hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/array.hpp"

namespace tna {

// At most this many level names in one prefix, and this many matches.
inline constexpr std::int32_t kMaxPrefixLevels = 99;
inline constexpr std::int32_t kMaxPrefixMatches = 100;
inline constexpr std::int32_t kPrefixNameLength = 24;
// Messages of LSMINT are cut to this length.
inline constexpr std::size_t kLsmintMessageLength = 256;

// First column among first .. first + number - 1 whose level is `level` and
// whose name equals the key (25 characters; its 25th must be blank to match).
// column 0 when none.
void SNMLVL(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, std::int32_t level, std::int32_t first,
            std::string_view key, std::int32_t number, std::int32_t& column, std::int32_t& status);

// Follows the level names downwards from the start submodel, one immediate
// child per name; result 0 when a name does not resolve.
void SNMLVX(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, TextVec levels,
            std::int32_t number_of_levels, std::int32_t start, std::int32_t& result, std::int32_t& status);

// Resolves level names relative to the current submodel: the single level
// "CURRENT" is the current submodel; a first name that is an immediate child
// wins outright; otherwise every descendant of that name whose remaining path
// resolves is listed (in column order) in found, up to its size.
void SNMINC(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, TextVec levels,
            std::int32_t number_of_levels, std::int32_t current, std::int32_t& number_found, Vec<std::int32_t> found,
            std::int32_t& status);

// Reads a submodel prefix from the text at position (1-based) and resolves it
// relative to the current submodel. Level names are looked for up to the last
// position (the end of the reference's group). Without any level the position
// and the submodel are left alone; otherwise the position ends just after the
// last ":" read. Status 1: a level name that is empty, longer than 24
// characters, or more than 99 levels; status 2: the prefix does not resolve
// to exactly one submodel. With a non-zero report flag failures are also
// reported (severity 3, routine "LSMINT").
void LSMINT(Mat<std::int32_t> directory, std::int32_t submodels, std::int32_t report, std::int32_t current,
            TextVec names, std::string_view text, std::int32_t last, std::int32_t& position, std::int32_t& submodel,
            std::int32_t& status);

}  // namespace tna
