/*
 * Resolves submodel prefixes of colon-ended level names against the model directory, relative to a
 * current submodel. LSMINT cuts the text into level names and hands them to SNMINC. SNMINC
 * searches the current submodel's subtree for the first name and follows any further names through
 * SNMLVX. SNMLVX walks down one child per name, using SNMLVL, a linear search of a column range by
 * level and name. Each routine first cuts the submodel count to what the directory and names hold;
 * only LSMINT can also print its failures.
 */
#include "store/submodel_prefix.hpp"

#include <algorithm>
#include <string>

#include "frame/fatal.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"

namespace tna {

namespace {

// The submodel count as far as the directory (words 1 and 2 and a column per
// submodel plus the totals) and the names really reach; 0 when unusable.
std::int32_t usable_submodels(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names) {
  // A usable directory needs both word rows.
  if (submodels < 1 || directory.rows() < 2) return 0;
  // The column after the last submodel holds the totals, so it does not count as a submodel.
  // Example: 10 submodels, 8 columns and 12 names allow 7.
  const std::int64_t n = std::min<std::int64_t>({submodels, directory.cols() - 1, names.size()});
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

// Upper-cased level name as a key of `length` characters.
std::string upper_key(std::string_view level, std::size_t length) { return text_padded(SLTOU(level), length); }

}  // namespace

void SNMLVL(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, std::int32_t level, std::int32_t first,
            std::string_view key, std::int32_t number, std::int32_t& column, std::int32_t& status) {
  // The outputs are cleared first, so every early return leaves column 0.
  status = 0;
  column = 0;
  const std::int32_t ns = usable_submodels(directory, submodels, names);
  if (ns < 1) {
    status = -1;
    return;
  }
  if (first < 1 || first > ns || number < 0) {
    status = 1;
    return;
  }
  if (level < 0) {
    status = 2;
    return;
  }
  // Computed in 64 bits so that first + number cannot overflow. A number of 0 scans nothing and
  // returns column 0 with status 0. Example: first 3, number 4 and ns 5 scan columns 3 to 5.
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(first) + number - 1, ns);
  for (std::int64_t j = first; j <= last; ++j) {
    if (directory(1, j) == level && text_equal(names(j).view(), key)) {
      column = static_cast<std::int32_t>(j);
      return;
    }
  }
}

void SNMLVX(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, TextVec levels,
            std::int32_t number_of_levels, std::int32_t start, std::int32_t& result, std::int32_t& status) {
  status = 0;
  result = 0;
  const std::int32_t ns = usable_submodels(directory, submodels, names);
  if (ns < 1) {
    status = -1;
    return;
  }
  if (start < 1 || start > ns) {
    status = 1;
    return;
  }
  const std::int64_t n = std::min<std::int64_t>(number_of_levels, levels.size());
  if (n < 1) {
    status = 2;
    return;
  }
  for (std::int64_t j = 1; j <= n; ++j) {
    // The key is 25 characters, one more than a stored name, as SNMLVL compares it.
    const std::string key = upper_key(levels(j).view(), kPrefixNameLength + 1);
    // A start in the last usable column has no children, so the path cannot go on.
    if (start + 1 > ns) {
      result = 0;
      return;
    }
    std::int32_t column = 0;
    // Searches the start's subtree, columns start+1 to start+size-1, at one level down. Example:
    // start 4 at level 1 with subtree size 3 looks for level 2 in columns 5 and 6. A size below 1
    // gives a negative count, and SNMLVL returns status 1.
    SNMLVL(directory, ns, names, directory(1, start) + 1, start + 1, key, directory(2, start) - 1, column, status);
    if (status != 0) {
      result = 0;
      return;
    }
    if (column == 0) {
      result = 0;
      return;
    }
    result = column;
    // Each found child becomes the start for the next name.
    start = column;
  }
}

void SNMINC(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names, TextVec levels,
            std::int32_t number_of_levels, std::int32_t current, std::int32_t& number_found, Vec<std::int32_t> found,
            std::int32_t& status) {
  number_found = 0;
  status = 0;
  const std::int32_t ns = usable_submodels(directory, submodels, names);
  if (ns < 1) {
    status = -1;
    return;
  }
  const std::int64_t n = std::min<std::int64_t>(number_of_levels, levels.size());
  // The shortcut is taken before the current submodel is range-checked, and "CURRENT" is compared
  // as given, without upper-casing.
  if (n == 1 && text_equal(levels(1).view(), "CURRENT")) {
    if (found.size() < 1) {
      status = 4;
      return;
    }
    number_found = 1;
    found(1) = current;
    return;
  }
  if (current < 1 || current > ns) {
    status = 1;
    return;
  }
  if (n < 1) {
    status = 2;
    return;
  }
  // The first name is padded to 24 characters, the length of a stored name.
  const std::string first_key = upper_key(levels(1).view(), kPrefixNameLength);
  // Every descendant of the current submodel is searched, not only its children: columns current+1
  // to current+size-1, cut at ns.
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(current) + directory(2, current) - 1, ns);
  const std::int32_t child_level = directory(1, current) + 1;
  // Levels after the first, for SNMLVX.
  const TextVec rest(n > 1 ? levels.data() + levels.elem_len() : levels.data(), n - 1, levels.elem_len());
  LoopGuard guard("SNMINC");
  for (std::int64_t g = static_cast<std::int64_t>(current) + 1; g <= last; ++g) {
    guard.tick();
    if (!text_equal(names(g).view(), first_key)) continue;
    const auto l = static_cast<std::int32_t>(g);
    std::int32_t candidate = l;
    if (n > 1) {
      std::int32_t deeper = 0;
      // The remaining names are followed down from this match. A failing status there ends the
      // whole search with 3, while a result of 0 only skips this match.
      SNMLVX(directory, ns, names, rest, static_cast<std::int32_t>(n - 1), l, candidate, deeper);
      if (deeper != 0) {
        status = 3;
        return;
      }
    }
    if (candidate == 0) continue;
    // A match that is an immediate child replaces any deeper matches listed before it. Example:
    // with current 1 at level 0, a match at column 3 (level 2) and then at column 5 (level 1),
    // found becomes just 5.
    if (directory(1, l) == child_level) {
      if (found.size() < 1) {
        status = 4;
        return;
      }
      number_found = 1;
      found(1) = candidate;
      return;
    }
    // The found list is 1-based; one more match when the list is already full gives status 4.
    if (number_found >= found.size()) {
      status = 4;
      return;
    }
    found(++number_found) = candidate;
  }
}

void LSMINT(Mat<std::int32_t> directory, std::int32_t submodels, std::int32_t report, std::int32_t current,
            TextVec names, std::string_view text, std::int32_t last, std::int32_t& position, std::int32_t& submodel,
            std::int32_t& status) {
  status = 0;
  // The first position is kept so that messages can quote the prefix from there.
  const std::int64_t start = position;
  // No colon past the last position or the end of the text is taken.
  const std::int64_t end = std::min<std::int64_t>(last, static_cast<std::int64_t>(text.size()));
  const auto message = [report](const std::string& t, std::int32_t number) {
    if (report != 0) SETERX(text_padded(t, kLsmintMessageLength), 3, number, "LSMINT");
  };

  TextArray levels(kMaxPrefixLevels, kPrefixNameLength);
  std::int32_t count = 0;
  std::int64_t p = position;
  std::int64_t last_colon = 0;
  LoopGuard guard("LSMINT");
  // An opening parenthesis at the position ends the prefix, as does running out of colons.
  while (p >= 1 && p <= end && text[static_cast<std::size_t>(p - 1)] != '(') {
    guard.tick();
    const std::size_t found = text.substr(0, static_cast<std::size_t>(end)).find(':', static_cast<std::size_t>(p - 1));
    if (found == std::string_view::npos) break;
    const auto colon = static_cast<std::int64_t>(found) + 1;
    // A level runs from the position to just before its colon. For "A:B:N12" at position 1, the
    // levels are A and B and the position ends at 5.
    const std::string_view level = text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(colon - p));
    if (level.empty() || level.size() > static_cast<std::size_t>(kPrefixNameLength)) {
      status = 1;
      message("Mistake in ZENT/ZLABEL, syntax error at \":\"@" +
                  std::string(text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(colon - p + 1))),
              status);
      break;
    }
    if (count >= kMaxPrefixLevels) {
      status = 1;
      message(
          "Mistake in ZENT/ZLABEL, more than 99 submodel levels@" +
              std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(colon - start))),
          status);
      break;
    }
    text_assign(levels(++count), level);
    last_colon = colon;
    p = colon + 1;
    // The position moves on after each accepted level, so after a syntax error it stands just
    // after the last good colon.
    position = static_cast<std::int32_t>(p);
  }
  // Without any level, the position and the submodel are left alone and the status stays 0.
  if (status != 0 || count == 0) return;

  Array<std::int32_t> found(kMaxPrefixMatches);
  std::int32_t number_found = 0;
  std::int32_t resolve_status = 0;
  // Level names go in as written; SNMINC and SNMLVX upper-case them.
  SNMINC(directory, submodels, names, levels.vec(), count, current, number_found, found.vec(), resolve_status);
  // The submodel is set only when exactly one match is found. Any other outcome leaves it alone
  // and gives status 2, and the message quotes the prefix without its last colon, for example
  // "A:B".
  if (resolve_status == 0 && number_found == 1) {
    submodel = found(1);
    return;
  }
  status = 2;
  message(
      "Mistake in ZENT/ZLABEL, invalid or ambiguous submodel@" +
          std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(last_colon - start))),
      status);
}

}  // namespace tna
