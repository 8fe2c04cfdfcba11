/*
 * Turns a GFF entity string into selection flags. Parser::run cuts the string into blocks, each a
 * name with an optional bracketed list, and hands each block to apply. apply sets the NODES,
 * CONDUCTORS or CONSTANTS flag. NODES items are matched first against the built-in codes, then
 * against the user names in SPRNOD; CONDUCTORS items are matched against the six conductor codes.
 * Every flag goes through set_flag, which skips indices beyond the span. Each fault is reported
 * through SETERX at severity 3 and parsing continues.
 */
#include "output/gff_entity_list.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"

namespace tna {

// The code at position k is entity code and node flag k + 1.
const std::array<std::string_view, kGffBuiltinEntities> kGffEntityCodes = {
    "L",   "T",   "C",   "QA",  "QE", "QI",  "QR",  "QS",  "A",   "ALP", "EPS", "QAI", "QEI", "QSI",
    "FD",  "FL",  "P",   "FE",  "FF", "FQ",  "FM",  "FH",  "FR",  "FT",  "FX",  "FY",  "FZ",  "VQ",
    "FRG", "FLA", "VOL", "PHI", "FW", "CMP", "VDT", "FST", "ZZB", "ZZC", "ZW",  "ZX",  "ZY"};

// Position k is conductor flag k + 1.
const std::array<std::string_view, kGffConductorKinds> kGffConductorCodes = {"GL", "GR", "GF", "GV", "M", "GP"};

namespace {

constexpr std::string_view kRoutine = "ParseGffEntityList";
constexpr std::size_t kBlockNameLength = 20;
constexpr std::size_t kItemLength = 10;

// Leading blanks and tabs removed, then cut to `length` characters.
std::string significant(std::string_view text, std::size_t length) {
  std::string s = LTrim(text);
  if (s.size() > length) s.resize(length);
  return s;
}

bool all_blank(std::string_view text) { return text_trim_len(text) == 0; }

// The index is 1-based; an index outside the span is ignored rather than written.
void set_flag(std::span<std::int32_t> flags, std::int64_t index, std::int32_t value) {
  if (index >= 1 && index <= static_cast<std::int64_t>(flags.size()))
    flags[static_cast<std::size_t>(index - 1)] = value;
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view caller, TextVec names, std::int64_t per_kind, std::int32_t ns,
         std::int32_t ni, std::int32_t nr, std::int32_t& nodes, std::int32_t& conductors, std::int32_t& constants,
         std::span<std::int32_t> node_flags, std::span<std::int32_t> conductor_flags)
      : text_(text),
        caller_(caller),
        names_(names),
        per_kind_(per_kind),
        ns_(ns),
        ni_(ni),
        nr_(nr),
        nodes_(nodes),
        conductors_(conductors),
        constants_(constants),
        node_flags_(node_flags),
        conductor_flags_(conductor_flags) {}

  void run() {
    // All three outputs are cleared on each call, so no earlier call's selection carries over.
    nodes_ = 0;
    conductors_ = 0;
    constants_ = 0;
    // A blank string selects every block and sets every flag.
    if (all_blank(text_)) {
      nodes_ = conductors_ = constants_ = 1;
      std::fill(node_flags_.begin(), node_flags_.end(), 1);
      std::fill(conductor_flags_.begin(), conductor_flags_.end(), 1);
      return;
    }
    const std::size_t n = text_.size();
    std::size_t pos = 0;
    while (pos < n) {
      // A block name ends at the next comma or open bracket. Example "NODES(T,C),CONSTANTS": '('
      // at 5 gives the name NODES, ')' at 9 and a comma at 10 give the list "T,C" and pos 11; then
      // CONSTANTS has no delimiter and ends the loop.
      const std::size_t d = text_.find_first_of(",(", pos);
      const std::string name =
          significant(text_.substr(pos, (d == std::string_view::npos ? n : d) - pos), kBlockNameLength);
      if (d != std::string_view::npos && text_[d] == '(') {
        const std::size_t close = text_.find(')', d + 1);
        // With no close bracket, the rest of the text is taken as the list and parsing stops
        // there.
        if (close == std::string_view::npos) {
          report(2, "Close-bracket missing@Parsing GFF entity string@'" + std::string(text_) + "'<NL>" + caret(d) +
                        "@" + std::string(caller_) + " called");
          apply(name, true, text_.substr(d + 1));
          pos = n;
          continue;
        }
        const std::size_t comma = text_.find(',', close + 1);
        const std::size_t after_end = comma == std::string_view::npos ? n : comma;
        // Text between ')' and the next comma is reported and skipped; the bracketed block still
        // counts.
        if (!all_blank(text_.substr(close + 1, after_end - close - 1))) {
          report(1, "Comma missing after close-bracket@Parsing GFF entity string@'" + std::string(text_) + "'<NL>" +
                        caret(close + 1) + "@" + std::string(caller_) + " called");
        }
        apply(name, true, text_.substr(d + 1, close - d - 1));
        // With no later comma, pos becomes n + 1 and the loop ends.
        pos = after_end + 1;
      } else {
        apply(name, false, {});
        pos = d == std::string_view::npos ? n : d + 1;
      }
    }
  }

 private:
  // Blanks up to the column of the character at 0-based position p, then "^".
  static std::string caret(std::size_t p) { return std::string(p, ' ') + "^"; }

  void report(int number, const std::string& text) const { SETERX(text, 3, number, kRoutine); }

  // Splits at every comma and keeps empty items, so "A,,B" gives three items and an empty list
  // gives one empty item.
  static std::vector<std::string_view> items_of(std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
      const std::size_t c = list.find(',', start);
      if (c == std::string_view::npos) {
        items.push_back(list.substr(start));
        break;
      }
      items.push_back(list.substr(start, c - start));
      start = c + 1;
    }
    return items;
  }

  std::string_view user_name(std::int64_t item, std::int64_t kind) const {
    // Column-major table: kind picks the column and item the row. Example: 10 names per kind, kind
    // 2, item 3 gives entry 13. An out-of-range place gives an empty view.
    const std::int64_t at = (kind - 1) * per_kind_ + item;
    if (item < 1 || item > per_kind_ || at < 1 || at > names_.size()) return {};
    return names_(at).view();
  }

  void apply(const std::string& name, bool has_list, std::string_view list) {
    if (text_equal(name, "NODES")) {
      nodes_ = 1;
      // NODES without a list selects every entity. With a list, all flags are cleared first so
      // that only the listed ones stand.
      if (!has_list) {
        std::fill(node_flags_.begin(), node_flags_.end(), 1);
        return;
      }
      std::fill(node_flags_.begin(), node_flags_.end(), 0);
      for (std::string_view raw : items_of(list)) {
        const std::string item = significant(raw, kItemLength);
        bool found = false;
        for (std::size_t k = 0; k < kGffEntityCodes.size() && !found; ++k) {
          if (text_equal(item, kGffEntityCodes[k])) {
            set_flag(node_flags_, static_cast<std::int64_t>(k) + 1, 1);
            found = true;
          }
        }
        if (!found) {
          // Real, then integer, then character, which matches the flag layout after the 41
          // built-in codes. Example: nr 2 and ni 1 put real entities at flags 42 and 43, the
          // integer one at 44 and character ones from 45.
          const std::int32_t counts[3] = {nr_, ni_, ns_};
          std::int64_t base = kGffBuiltinEntities;
          for (std::int64_t kind = 1; kind <= 3; ++kind) {
            // The search does not stop at a match, so every user entity of the same name is
            // flagged.
            for (std::int64_t k = 1; k <= counts[kind - 1]; ++k) {
              if (text_equal(text_trimmed(item), text_trimmed(user_name(k, kind)))) {
                set_flag(node_flags_, base + k, 1);
                found = true;
              }
            }
            base += counts[kind - 1];
          }
        }
        // An unknown item is reported and sets no flag; the other items are still processed.
        if (!found) {
          report(3, "Entity name invalid@Parsing GFF entity string@'" + std::string(text_trimmed(item)) +
                        "' found in<NL>'" + std::string(text_) + "'@" + std::string(caller_) + " called");
        }
      }
    } else if (text_equal(name, "CONDUCTORS")) {
      conductors_ = 1;
      if (!has_list) {
        std::fill(conductor_flags_.begin(), conductor_flags_.end(), 1);
        return;
      }
      // As with NODES, a bracketed list first clears every conductor flag.
      std::fill(conductor_flags_.begin(), conductor_flags_.end(), 0);
      for (std::string_view raw : items_of(list)) {
        const std::string item = significant(raw, kItemLength);
        bool found = false;
        for (std::size_t k = 0; k < kGffConductorCodes.size(); ++k) {
          if (text_equal(item, kGffConductorCodes[k])) {
            set_flag(conductor_flags_, static_cast<std::int64_t>(k) + 1, 1);
            found = true;
          }
        }
        if (!found) {
          report(4, "Invalid conductor type@Parsing GFF entity string@'" + std::string(text_trimmed(item)) +
                        "' found in<NL>'" + std::string(text_) + "'@" + std::string(caller_) + " called");
        }
      }
    } else if (text_equal(name, "CONSTANTS")) {
      // A CONSTANTS list, if any, is not examined; only the block flag is set.
      constants_ = 1;
    } else {
      // An unknown block name is reported and selects nothing.
      report(5, "Invalid block name@Parsing GFF entity string@Found \"" + std::string(text_trimmed(name)) + "\"@" +
                    std::string(caller_) + " called");
    }
  }

  std::string_view text_;
  std::string_view caller_;
  TextVec names_;
  std::int64_t per_kind_;
  std::int32_t ns_, ni_, nr_;
  // References to the caller's result variables, written directly by run and apply.
  std::int32_t& nodes_;
  std::int32_t& conductors_;
  std::int32_t& constants_;
  std::span<std::int32_t> node_flags_;
  std::span<std::int32_t> conductor_flags_;
};

}  // namespace

void GffParseEntityList(std::string_view entity_string, std::string_view caller, TextVec user_names,
                        std::int64_t names_per_kind, std::int64_t /*kinds*/, std::int32_t ns, std::int32_t ni,
                        std::int32_t nr, std::int32_t& nodes_flag, std::int32_t& conductors_flag,
                        std::int32_t& constants_flag, std::span<std::int32_t> node_flags,
                        std::span<std::int32_t> conductor_flags) {
  // A temporary Parser does the whole parse; the kinds argument is not used.
  Parser(entity_string, caller, user_names, names_per_kind, ns, ni, nr, nodes_flag, conductors_flag, constants_flag,
         node_flags, conductor_flags)
      .run();
}

}  // namespace tna
