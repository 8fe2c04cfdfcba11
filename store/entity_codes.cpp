/*
 * Maps entity codes to their mnemonics, value kinds and thermal or fluid class, and finds the
 * entity whose name starts a text. Built-in codes index kMnemonics from 1. User-defined names sit
 * in SPRNOD by item and kind, and ENTFND numbers them negatively across the real, integer and
 * character kinds in turn. ENTNTP builds on ENTFND and ENTYP, and LSNTID appends entity codes to a
 * list while marking each one as taken.
 */
#include "store/entity_codes.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "frame/flags.hpp"
#include "frame/messages.hpp"

namespace tna {

namespace {

constexpr std::array<std::string_view, kNumEntityCodes> kMnemonics = {
    "L",   "T",   "C",  "QA",  "QE",  "QI",  "QR",  "QS",  "A",  "ALP", "EPS", "QAI", "QEI", "QSI", "FD",
    "FL",  "P",   "FE", "FF",  "FQ",  "FM",  "FH",  "FR",  "FT", "FX",  "FY",  "FZ",  "VQ",  "FRG", "FLA",
    "VOL", "PHI", "FW", "CMP", "VDT", "FST", "ZZB", "ZZC", "ZW", "ZX",  "ZY",  "GL",  "GR",  "GF",  "GV",
    "M",   "GP",  "G",  "D",   "B",   "X",   "F",   "H",   "J",  "K",   "Q",   "R",   "S"};

// Number of names of one kind that SPRNOD really holds.
std::int64_t declared_names(std::int32_t kind, std::int32_t declared) {
  // A kind beyond SPRNOD's columns or a count below 1 holds no names, and a larger count is cut to
  // SPRNOD's slots.
  if (kind > SPRNOD.kinds() || declared < 1) return 0;
  return std::min<std::int64_t>(declared, SPRNOD.slots());
}

// Takes the candidate when it is a strictly longer prefix match.
void consider(std::string_view text, std::string_view candidate, std::int32_t code, TextRef name, std::int32_t& result,
              std::int32_t& matched_length) {
  const std::size_t b = text_trim_len(candidate);
  // Ties keep the earlier candidate, so a built-in mnemonic beats a user name of equal length; a
  // blank candidate or one longer than the text never matches.
  if (b == 0 || b > text.size() || static_cast<std::int64_t>(b) <= matched_length) return;
  if (text.compare(0, b, candidate.substr(0, b)) != 0) return;
  text_assign(name, candidate);
  matched_length = static_cast<std::int32_t>(b);
  result = code;
}

}  // namespace

FixedText<3> ENTNAM(std::int32_t code) {
  if (code < 1 || code > kNumEntityCodes) return {};
  return FixedText<3>(kMnemonics[static_cast<std::size_t>(code - 1)]);
}

std::int32_t ENTRIC(std::int32_t code) {
  // Every other code, including 0 and negative codes, counts as real.
  if (code == 1 || code == 24 || code == 29 || code == 36 || code > 300) return kEntityCharacter;
  if (code >= 201 && code <= 299) return kEntityInteger;
  return kEntityReal;
}

std::int32_t ENTYP(std::int32_t code) {
  // 1 marks thermal-only codes, -1 fluid-only codes and 0 codes of both kinds; ENTNTP turns 0 into
  // both flags.
  if ((code >= 3 && code <= 8) || (code >= 10 && code <= 14)) return 1;
  if ((code >= 15 && code <= 24) || (code >= 28 && code <= 100)) return -1;
  return 0;
}

void SPRNAM(std::int32_t code, std::int32_t& kind, std::int32_t& item, TextRef name) {
  // The code is 100 * kind + item, so 205 gives shifted 105, kind 2 and item 5; item 0 and a
  // negative remainder fail the checks below.
  const std::int64_t shifted = static_cast<std::int64_t>(code) - 100;
  const std::int64_t k = shifted / 100 + 1;  // division toward zero
  const std::int64_t i = shifted % 100;      // sign of the dividend
  text_blank(name);
  if (k >= 1 && i >= 1 && k <= SPRSIZ(2) && i <= SPRSIZ(1) && k <= SPRNOD.kinds() && i <= SPRNOD.slots() &&
      text_trim_len(SPRNOD(i, k).view()) > 0) {
    kind = static_cast<std::int32_t>(k);
    item = static_cast<std::int32_t>(i);
    text_assign(name, SPRNOD(i, k).view());
    return;
  }
  // A code outside the SPRSIZ or SPRNOD bounds, or one naming a blank slot, gives kind 0 and item
  // 0 with a blank name.
  kind = 0;
  item = 0;
}

void ENTFND(std::string_view text, TextRef name, std::int32_t& result, std::int32_t& matched_length) {
  text_blank(name);
  result = 0;
  matched_length = 0;
  // Only the significant text is matched, so matched_length counts characters of it.
  const std::string_view significant = text_trimmed(text);
  for (std::int32_t code = 1; code <= kNumEntityCodes; ++code) {
    consider(significant, kMnemonics[static_cast<std::size_t>(code - 1)], code, name, result, matched_length);
  }
  // User-defined entities: real, integer, then character names.
  const std::int32_t counts[3] = {SPRSIZ(5), SPRSIZ(4), SPRSIZ(3)};
  std::int64_t before = 0;
  for (std::int32_t kind = 1; kind <= 3; ++kind) {
    const std::int64_t n = declared_names(kind, counts[kind - 1]);
    for (std::int64_t k = 1; k <= n; ++k) {
      consider(significant, SPRNOD(k, kind).view(), static_cast<std::int32_t>(-(before + k)), name, result,
               matched_length);
    }
    // before grows by the declared count, not the held count, so later kinds are numbered
    // independently of SPRNOD's size; with 3 real names the second integer name is -5.
    before += std::max(counts[kind - 1], 0);
  }
}

void ENTNTP(std::string_view name, std::int32_t& thermal, std::int32_t& fluid, std::int32_t& error) {
  thermal = 0;
  fluid = 0;
  error = 0;
  FixedText<18> found;
  std::int32_t result = 0;
  std::int32_t matched = 0;
  ENTFND(name, found.ref(), result, matched);
  if (result == 0) {
    error = 1;
    SETERX(text_padded("Unrecognised node entity@" + std::string(name), 100), 3, 1, "ENTNTP");
    return;
  }
  const std::int32_t t = ENTYP(result);
  thermal = t >= 0 ? 1 : 0;
  fluid = t <= 0 ? 1 : 0;
}

void LSNTID(std::int32_t group, std::int32_t code, std::string_view caller, Vec<std::int32_t> list,
            std::int32_t& conductor_flag, Vec<std::int32_t> taken, std::int32_t& node_flag, std::int32_t& count,
            std::int32_t& status) {
  // The conductor range is the group code and the six codes before it, and the flag is set even
  // when the checks below fail.
  if (static_cast<std::int64_t>(group) - 6 <= code && code <= group) {
    conductor_flag = 1;
  } else {
    node_flag = 1;
  }
  const auto in_flags = [&taken](std::int64_t c) { return c >= 1 && c <= taken.size(); };
  // Status 2 covers a code outside taken, a count outside 0 to the list size, and a list without
  // room.
  if (!in_flags(code) || count < 0 || count > list.size()) {
    status = 2;
    return;
  }
  if (taken(code) != 0) {
    status = 1;
    SETERX(text_padded(std::string(caller) + ": Mistake in ZENTS, repeated entity reference", 60), 2, 1, "LSNTID");
    return;
  }
  status = 0;
  if (code != group) {
    if (count >= list.size()) {
      status = 2;
      return;
    }
    taken(code) = 1;
    list(++count) = code;
    return;
  }
  // The group: check that every member and the list room are there first.
  std::int64_t room_needed = 0;
  // Members are group-6 to group-1, and room is checked for all of them before any is added, so a
  // failing group leaves list and taken unchanged.
  for (std::int64_t c = static_cast<std::int64_t>(group) - 6; c <= group - 1; ++c) {
    if (!in_flags(c)) {
      status = 2;
      return;
    }
    if (taken(c) == 0) ++room_needed;
  }
  if (count + room_needed > list.size()) {
    status = 2;
    return;
  }
  for (std::int64_t c = static_cast<std::int64_t>(group) - 6; c <= group - 1; ++c) {
    if (taken(c) != 0) {
      // An already taken member gives status 3, but the remaining members are still added.
      status = 3;
      continue;
    }
    taken(c) = 1;
    list(++count) = static_cast<std::int32_t>(c);
  }
  // The group code itself is only marked, never listed.
  taken(group) = 1;
}

}  // namespace tna
