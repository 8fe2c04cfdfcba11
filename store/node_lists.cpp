/*
 * Evaluates ZLABEL node-list texts, either testing one node (NDOFZL, LKFNUM) or expanding a text
 * into every node it selects (NDSOZL, LNDSZL). A numbered text is first squeezed by
 * squeeze_zlabel. walk_groups then splits it at ';', resolves each group's submodel prefix through
 * LSMINT and passes the group's item range to a callback. Inside that callback read_items splits
 * the range at ',' and '-' into single values and closed ranges, resolving non-numeric items
 * through LGTALI, and passes each value or range to a select callback. A failure leaves an
 * ItemFailure and a BadItem, which item_problem and failure_text turn into the text given to
 * SETERX; the label form is a substring test on the global thermal and fluid label arrays.
 */
#include "store/node_lists.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "store/model_directory.hpp"
#include "store/node_numbers.hpp"
#include "store/submodel_prefix.hpp"

namespace tna {

namespace {

// Widths to which each routine pads its message text before passing it to SETERX.
constexpr std::size_t kLkfnumMessageLength = 100;
constexpr std::size_t kLndszlMessageLength = 300;
constexpr std::size_t kNdofzlMessageLength = 100;
constexpr std::size_t kNdsozlMessageLength = 100;

// The submodel count that can be addressed: the requested count capped by the directory's columns
// minus one, since column m + 1 bounds submodel m's nodes, and by the number of names. It is 0
// when the directory has fewer than kDirectoryWords rows.
std::int32_t usable_submodels(Mat<std::int32_t> directory, std::int32_t submodels, TextVec names) {
  if (submodels < 1 || directory.rows() < kDirectoryWords) return 0;
  const std::int64_t n = std::min<std::int64_t>({submodels, directory.cols() - 1, names.size()});
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

// NumFluidNodes capped by the fluid label array, and never negative, so label lookups stay inside
// the array.
std::int64_t fluid_node_count() {
  return std::max<std::int64_t>(0, std::min<std::int64_t>(FLAGS.NumFluidNodes, gar_fluidnodelabels.size()));
}

// The 24-character label of an internal node index (valid indices only).
std::string_view node_label(std::int64_t node, std::int64_t thermal_nodes) {
  // Indices up to thermal_nodes are thermal; later ones are fluid, offset by thermal_nodes. For
  // example, with 10 thermal nodes, node 12 is fluid label 2.
  if (node <= thermal_nodes) return gar_thermalnodelabels(node).view();
  return gar_fluidnodelabels(node - thermal_nodes).view();
}

// The decimal value of an item of digits only; false when it is not one or
// does not fit a 32-bit integer.
bool item_number(std::string_view item, std::int32_t& value) {
  if (item.empty()) return false;
  std::int64_t v = 0;
  for (const char c : item) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after every digit, so v never exceeds about ten times the limit and the 64-bit value
    // cannot overflow; "2147483648" fails at its last digit.
    if (v > 2147483647) return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

// The numeric values are the statuses that the callbacks return and SETERX reports, so they must
// stay in step with the header's status list.
enum class ItemFailure { None = 0, Unrecognised = 1, SecondLess = 2, Dashes = 3, NoUpper = 4 };

// Where an empty item stands, which says what is wrong with the list: before
// a dash with no range open (a range without its first number: "#-2",
// "#1,-2"), before a dash that follows a range's "-" (a doubled dash:
// "#1--2"), after a range's "-" (a range without its second number: "#1-,2"),
// or between separators ("#1,,2", "#,1").
enum class EmptyItem { None, NoLower, DoubledDash, NoUpper, Lone };

// The item at fault: its text, and where it stands when it is empty.
struct BadItem {
  std::string text;
  EmptyItem empty = EmptyItem::None;
};

// Reads the items of one group, z[p .. group_end] (1-based), of the group's
// submodel g. Each single value or closed range goes to `select`, which
// returns true to stop the scan (a match). Returns the failure and the item
// at fault. An empty item fails as an item that is no alias does (status 1).
ItemFailure read_items(std::string_view z, std::int64_t p, std::int64_t group_end, std::int32_t g,
                       const std::function<bool(std::int32_t, std::int32_t)>& select, BadItem& bad_item) {
  // open: an item followed by '-' has been read, and the range waits for its second value, held in
  // lower.
  bool open = false;
  std::int32_t lower = 0;
  LoopGuard guard("LKFNUM");
  while (p <= group_end) {
    guard.tick();
    std::int64_t d = 0;
    // Finds the next ',' or '-' inside the group; d stays 0 when the item runs to the group's end.
    for (std::int64_t k = p; k <= group_end; ++k) {
      const char c = z[static_cast<std::size_t>(k - 1)];
      if (c == ',' || c == '-') {
        d = k;
        break;
      }
    }
    // Worked case: for z = "#1-5" and a group 2..4, the first pass finds d = 3, reads item "1"
    // with dash set and moves p to 4. The second pass finds no delimiter and reads "5", so
    // select(1, 5) is called.
    const std::int64_t item_end = d != 0 ? d - 1 : group_end;
    const bool dash = d != 0 && z[static_cast<std::size_t>(d - 1)] == '-';
    const std::string_view item = z.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(item_end - p + 1));
    p = d != 0 ? d + 1 : group_end + 1;

    std::int32_t value = 0;
    if (item.empty()) {
      // The empty item is classified by whether a '-' follows it and whether a range is open. For
      // example, "#1-,2" gives NoUpper.
      bad_item = {std::string(), dash ? (open ? EmptyItem::DoubledDash : EmptyItem::NoLower)
                                      : (open ? EmptyItem::NoUpper : EmptyItem::Lone)};
      return ItemFailure::Unrecognised;
    }
    // The length limit is tested before the number or alias reading, so an over-long item fails
    // even when it is all digits.
    if (item.size() > static_cast<std::size_t>(kMaxZlabelItem)) {
      bad_item = {std::string(item)};
      return ItemFailure::Unrecognised;
    }
    if (!item_number(item, value)) {
      // LGTALI's own status is not used. A value of 0, whether from an unknown alias or a submodel
      // out of range, is what marks the item as unrecognised.
      std::int32_t alias_status = 0;
      LGTALI(g, item, value, alias_status);
      if (value == 0) {
        bad_item = {std::string(item)};
        return ItemFailure::Unrecognised;
      }
    }
    // A second dash while a range is open fails: "#1-2-3" reads "2" with a dash after "1-".
    if (dash) {
      if (open) return ItemFailure::Dashes;
      open = true;
      lower = value;
      continue;
    }
    // A single value is passed as the range [value, value].
    std::int32_t low = value;
    if (open) {
      // For example, "#5-3" fails here.
      if (value < lower) return ItemFailure::SecondLess;
      low = lower;
      open = false;
    }
    // select returning true ends the scan as a success without reading the remaining items.
    if (select(low, value)) return ItemFailure::None;
  }
  // A group ending just after a dash, as in "#1-", leaves the range open and fails as NoUpper.
  return open ? ItemFailure::NoUpper : ItemFailure::None;
}

// Position of the first `c` at or after p (1-based) in z, 0 when none.
std::int64_t find_from(std::string_view z, char c, std::int64_t p) {
  // Returns 0 for a start past the end, which lets walk_groups treat the last group as running to
  // the text's end.
  if (p < 1 || p > static_cast<std::int64_t>(z.size())) return 0;
  const std::size_t at = z.find(c, static_cast<std::size_t>(p - 1));
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// Walks the groups of a squeezed numbered ZLABEL. For each group, after its
// prefix, `group` is called with the group's submodel and its item range and
// returns the status to stop with (0 to go on) or -1 to stop without failure.
// A prefix failure ends the walk with LSMINT's status.
std::int32_t walk_groups(std::string_view z, std::int32_t default_submodel, Mat<std::int32_t> directory,
                         std::int32_t submodels, TextVec names, std::int32_t report,
                         const std::function<std::int32_t(std::int32_t, std::int64_t, std::int64_t)>& group) {
  const auto length = static_cast<std::int64_t>(z.size());
  // Starts at 2 to skip the leading '#'.
  std::int64_t p = 2;
  LoopGuard guard("LKFNUM");
  while (p <= length) {
    guard.tick();
    const std::int64_t semi = find_from(z, ';', p);
    const std::int64_t group_end = semi != 0 ? semi - 1 : length;
    const std::int64_t colon = find_from(z, ':', p);
    std::int32_t g = default_submodel;
    // A ':' counts only inside the current group. LSMINT reads the prefix from position, returns
    // the resolved submodel in g and moves position past the prefix.
    if (colon != 0 && colon <= group_end) {
      std::int32_t position = static_cast<std::int32_t>(p);
      std::int32_t prefix_status = 0;
      LSMINT(directory, submodels, report, default_submodel, names, z, static_cast<std::int32_t>(group_end), position,
             g, prefix_status);
      if (prefix_status != 0) return prefix_status;
      p = position;
    }
    const std::int32_t st = group(g, p, group_end);
    // -1 from the callback stops the walk as a success (status 0); any positive value becomes the
    // returned status.
    if (st != 0) return st < 0 ? 0 : st;
    // Without a ';' this was the last group. A trailing ';' leaves p past the end, so the loop
    // also ends.
    if (semi == 0) break;
    p = semi + 1;
  }
  return 0;
}

constexpr std::string_view kRangeProblem = "Illegal range construct in ZLABEL@";

// What is wrong with an item: the problem, then its detail. Reported, the
// item not recognised is named as it is (an empty one as nothing); with
// `say_empty`, an empty item is said by where it stands.
std::string item_problem(ItemFailure failure, const BadItem& item, bool say_empty = false) {
  // With say_empty unset, a reported message names an empty item as nothing, giving "Unrecognised
  // sub-model / alias in ZLABEL@". Only LNDSZL's problem text sets say_empty.
  switch (failure) {
    case ItemFailure::Unrecognised:
      if (say_empty) {
        const std::string range(kRangeProblem);
        switch (item.empty) {
          case EmptyItem::NoLower: return range + "No lower limit on range";
          case EmptyItem::DoubledDash: return range + "A doubled dash: node numbers take no sign";
          case EmptyItem::NoUpper: return range + "No upper limit on range";
          case EmptyItem::Lone: return "Illegal list construct in ZLABEL@An empty item";
          case EmptyItem::None: break;
        }
      }
      return "Unrecognised sub-model / alias in ZLABEL@" + item.text;
    case ItemFailure::SecondLess: return std::string(kRangeProblem) + "Second value less than first";
    case ItemFailure::Dashes: return std::string(kRangeProblem) + "Consecutive dashes as delimiters";
    case ItemFailure::NoUpper: return std::string(kRangeProblem) + "No upper limit on range";
    case ItemFailure::None: break;
  }
  // ItemFailure::None yields an empty problem, so failure_text then gives the caller's name alone.
  return {};
}

std::string failure_text(std::string_view caller, ItemFailure failure, const BadItem& item) {
  const std::string problem = item_problem(failure, item);
  return std::string(caller) + (problem.empty() ? "" : ": " + problem);
}

constexpr std::string_view kTooLong = "ZLABEL too long@ ZLABEL must be less than 512 chars.";

std::string too_long_text(std::string_view caller) { return std::string(caller) + ": " + std::string(kTooLong); }

}  // namespace

// Quotes are kept and count toward max_length, as do blanks inside quotes. For example, with
// max_length 512, the 513th kept character returns false before being added.
bool squeeze_zlabel(std::string_view zlabel, std::string& out, std::size_t max_length) {
  out.clear();
  const std::string_view text = text_trimmed(zlabel);
  bool quoted = false;
  for (const char c : text) {
    if (c == '\'') {
      quoted = !quoted;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      continue;
    }
    if (out.size() >= max_length) return false;
    out.push_back(c);
  }
  return true;
}

std::int32_t NDOFZL(std::int32_t spec, std::int32_t submodels, std::int32_t thermal_nodes, std::int64_t node,
                    std::int32_t report, std::string_view caller, std::string_view zlabel, std::int32_t& status) {
  status = 0;
  const Mat<std::int32_t> dir = model_directory();
  const TextVec names = gar_modelnames.vec();
  const std::int32_t ns = usable_submodels(dir, submodels, names);
  const auto spec64 = static_cast<std::int64_t>(spec);
  // The accepted specs are 1, 2 .. ns and -1 .. -ns. If no submodel is usable (ns < 1), every spec
  // is rejected.
  if (!(spec64 == 1 || (spec64 >= 2 && spec64 <= ns) || (spec64 <= -1 && -spec64 <= ns)) || ns < 1) {
    status = 1;
    if (report != 0) {
      SETERX(
          text_padded("Invalid submodel reference@Getting node list@@" + std::string(text_trimmed(caller)) + " called",
                      kNdofzlMessageLength),
          3, 1, "NDOFZL");
    }
    return 0;
  }
  const std::int64_t nt =
      std::max<std::int64_t>(0, std::min<std::int64_t>(thermal_nodes, gar_thermalnodelabels.size()));
  // A thermal_nodes argument larger than the label array is rejected even if the node itself would
  // fit.
  if (thermal_nodes < 0 || thermal_nodes > gar_thermalnodelabels.size() || node < 1 || node > nt + fluid_node_count()) {
    status = 1;
    if (report != 0) {
      SETERX(text_padded("Invalid node number@Getting node list@@" + std::string(text_trimmed(caller)) + " called",
                         kNdofzlMessageLength),
             3, 1, "NDOFZL");
    }
    return 0;
  }
  // A positive spec m accepts the submodels m .. m + subtree(m) - 1, for example 3 .. 6 for m = 3
  // with a subtree of 4; a negative spec accepts only its magnitude. Spec 1 skips this test.
  if (spec64 != 1) {
    const std::int32_t s = NDSSMD(node);
    const bool inside = spec64 > 0 ? (s >= spec && s <= spec64 + dir(kDirSubtree, spec) - 1) : s == -spec64;
    if (!inside) return 0;
  }
  const std::size_t first = zlabel.find_first_not_of(' ');
  // An all-blank ZLABEL selects every node that passed the spec test.
  if (first == std::string_view::npos) return 1;
  // Only a '#' after leading blanks selects the numbered form. Otherwise the unmodified zlabel,
  // blanks included, is searched for in the node's label.
  if (zlabel[first] != '#') return node_label(node, nt).find(zlabel) != std::string_view::npos ? 1 : 0;
  // This length test counts inner blanks; LKFNUM repeats it after squeezing and returns status 5,
  // whereas this test returns 2.
  if (text_trim_len(zlabel) > static_cast<std::size_t>(kMaxZlabelLength)) {
    status = 2;
    if (report != 0) SETERX(text_padded(too_long_text(caller), kNdofzlMessageLength), 3, 2, "NDOFZL");
    return 0;
  }
  std::int32_t result = 0;
  // The spec's magnitude becomes the default submodel for groups without a prefix, so spec 1 makes
  // submodel 1 the default.
  LKFNUM(static_cast<std::int32_t>(spec64 < 0 ? -spec64 : spec64), dir, ns, node, report, caller, names, zlabel, result,
         status);
  return result;
}

void LKFNUM(std::int32_t default_submodel, Mat<std::int32_t> directory, std::int32_t submodels, std::int64_t node,
            std::int32_t report, std::string_view caller, TextVec names, std::string_view zlabel, std::int32_t& result,
            std::int32_t& status) {
  result = 0;
  status = 0;
  std::string z;
  // The squeeze runs before the node check, so a too-long text fails even for a node index outside
  // the model.
  if (!squeeze_zlabel(zlabel, z)) {
    status = kZlabelTooLongStatus;
    if (report != 0) SETERX(text_padded(too_long_text(caller), kLkfnumMessageLength), 3, status, "LKFNUM");
    return;
  }
  const std::int64_t nodes =
      std::max(FLAGS.NumThermalNodes, 0) + static_cast<std::int64_t>(std::max(FLAGS.NumFluidNodes, 0));
  // This bound comes from the FLAGS counts, not the label arrays. An index outside it gives result
  // 0 with status 0 and no message.
  if (node < 1 || node > nodes) return;
  const std::int32_t s = NDSSMD(node);
  // s and u are the node's submodel and user number. Only groups that resolve to s are read, so
  // item errors in other groups go unnoticed.
  const std::int32_t u = NODNUM(node);

  BadItem bad_item;
  ItemFailure failure = ItemFailure::None;
  status = walk_groups(z, default_submodel, directory, submodels, names, report,
                       [&](std::int32_t g, std::int64_t p, std::int64_t group_end) -> std::int32_t {
                         if (g != s) return 0;
                         failure = read_items(
                             z, p, group_end, g,
                             [&](std::int32_t low, std::int32_t high) {
                               // result stays 1 once a range contains u, and the true return ends
                               // read_items.
                               if (low <= u && u <= high) result = 1;
                               return result == 1;
                             },
                             bad_item);
                         if (failure != ItemFailure::None) return static_cast<std::int32_t>(failure);
                         // Stops the walk after a match with status 0.
                         return result == 1 ? -1 : 0;
                       });
  // Here status already holds the failure's numeric value from walk_groups. A prefix failure
  // leaves failure None and LSMINT's status in place.
  if (failure != ItemFailure::None) {
    result = 0;
    if (report != 0) {
      SETERX(text_padded(failure_text(caller, failure, bad_item), kLkfnumMessageLength), 3, status, "LKFNUM");
    }
  }
}

void NDSOZL(std::string_view zlabel, std::int32_t spec, Vec<std::int32_t> list, std::int32_t capacity,
            std::int32_t report, std::int32_t& count, std::int32_t& status, std::string* problem) {
  count = 0;
  status = 0;
  if (problem != nullptr) problem->clear();
  // `printed`: the text as reported, when it differs from the problem's.
  const auto message = [report, problem](const std::string& text, std::int32_t number, std::string printed = {}) {
    if (problem != nullptr) *problem = text;
    if (report != 0) SETERX(text_padded(printed.empty() ? text : printed, kNdsozlMessageLength), 3, number, "NDSOZL");
  };
  // Both node counts are capped by every array they index, so the loops below stay in bounds.
  const std::int64_t nt = std::max<std::int64_t>(
      0, std::min<std::int64_t>({FLAGS.NumThermalNodes, gar_thermalnodelabels.size(), gar_thermalnodenums.size()}));
  const std::int64_t nf =
      std::max<std::int64_t>(0, std::min<std::int64_t>(fluid_node_count(), gar_fluidnodenums.size()));
  const std::int64_t room = std::min<std::int64_t>(capacity, list.size());
  // The list must be able to hold every node, even when the text selects fewer.
  if (room < nt + nf) {
    status = 1;
    message("Node list is too short for data@Contact central support", status);
    return;
  }
  const Mat<std::int32_t> dir = model_directory();
  const TextVec names = gar_modelnames.vec();
  const std::int32_t ns = usable_submodels(dir, FLAGS.NumSubmodels, names);
  const auto spec64 = static_cast<std::int64_t>(spec);
  const std::int64_t magnitude = spec64 < 0 ? -spec64 : spec64;
  const auto invalid_spec = [&]() {
    status = 2;
    message("Invalid model number@Contact central support", status);
  };

  // Unlike NDOFZL, only a '#' as the very first character selects the numbered form here.
  if (!zlabel.empty() && zlabel[0] == '#') {
    // The length limit applies to the text without its blanks, as LNDSZL reads it.
    std::string squeezed;
    // This squeeze only checks the length; LNDSZL squeezes the text again itself.
    if (!squeeze_zlabel(zlabel, squeezed)) {
      status = 2;
      message(std::string(kTooLong), status, too_long_text("NDSOZL"));
      return;
    }
    // In the numbered form the spec's sign is ignored: m and -m both use m as the default
    // submodel.
    if (magnitude < 1 || magnitude > ns) {
      invalid_spec();
      return;
    }
    LNDSZL(gar_fluidnodenums.vec().tail(1, nf), static_cast<std::int32_t>(room), static_cast<std::int32_t>(magnitude),
           dir, ns, static_cast<std::int32_t>(nt), gar_thermalnodenums.vec().tail(1, nt), report, "NDSOZL", names,
           zlabel, status, list, count, problem);
    return;
  }

  // Label form. An empty zlabel matches every label, since an empty view is found at position 0 of
  // any label.
  if (spec64 == 0 || magnitude > ns) {
    invalid_spec();
    return;
  }
  const auto first = static_cast<std::int32_t>(magnitude);
  std::int64_t last = first;
  // For example, spec 3 with subtree(3) = 4 and ns = 5 gives last = clamp(6, 3, 5) = 5.
  if (spec64 > 0) last = std::clamp<std::int64_t>(spec64 + dir(kDirSubtree, first) - 1, first, ns);
  // A directory entry for a submodel plus 1 is that submodel's first node, and the entry for the
  // next submodel is its last. For example, entries 10 and 25 give nodes 11 .. 25, capped at
  // limit.
  const auto in_range = [](std::int64_t from, std::int64_t to, std::int64_t limit) {
    return std::pair<std::int64_t, std::int64_t>{std::max<std::int64_t>(from, 0) + 1, std::min(to, limit)};
  };
  const auto [t1, t2] = in_range(dir(kDirThermalNodes, first), dir(kDirThermalNodes, last + 1), nt);
  for (std::int64_t i = t1; i <= t2; ++i) {
    if (gar_thermalnodelabels(i).view().find(zlabel) != std::string_view::npos) {
      // Matches are appended in ascending order, thermal nodes first; the capacity check above
      // guarantees room for them.
      list(++count) = static_cast<std::int32_t>(i);
    }
  }
  const auto [f1, f2] = in_range(dir(kDirFluidNodes, first), dir(kDirFluidNodes, last + 1), nf);
  for (std::int64_t j = f1; j <= f2; ++j) {
    if (gar_fluidnodelabels(j).view().find(zlabel) != std::string_view::npos) {
      // A fluid node's internal index is nt plus its fluid position.
      list(++count) = static_cast<std::int32_t>(nt + j);
    }
  }
}

void LNDSZL(Vec<std::int32_t> fluid_numbers, std::int32_t capacity, std::int32_t default_submodel,
            Mat<std::int32_t> directory, std::int32_t submodels, std::int32_t thermal_nodes,
            Vec<std::int32_t> thermal_numbers, std::int32_t report, std::string_view caller, TextVec names,
            std::string_view zlabel, std::int32_t& status, Vec<std::int32_t> list, std::int32_t& count,
            std::string* problem) {
  status = 0;
  count = 0;
  if (problem != nullptr) problem->clear();
  std::string z;
  if (!squeeze_zlabel(zlabel, z)) {
    status = kZlabelTooLongStatus;
    if (problem != nullptr) *problem = kTooLong;
    if (report != 0) SETERX(text_padded(too_long_text(caller), kLndszlMessageLength), 3, status, "LNDSZL");
    return;
  }
  const std::int32_t ns = usable_submodels(directory, submodels, names);
  const std::int64_t nt = std::max<std::int64_t>(0, std::min<std::int64_t>(thermal_nodes, thermal_numbers.size()));
  const std::int64_t nf = fluid_numbers.size();
  const std::int64_t room = std::min<std::int64_t>(capacity, list.size());
  // This status is set without a message or problem text.
  if (room < nt + nf || default_submodel < 1 || default_submodel > ns) {
    status = kZlabelListTooShort;
    return;
  }
  // The list acts as a mark table indexed by internal index: entry i becomes i when that node is
  // selected and stays 0 otherwise. Overlapping ranges therefore select a node only once.
  for (std::int64_t i = 1; i <= room; ++i) list(i) = 0;

  BadItem bad_item;
  ItemFailure failure = ItemFailure::None;
  status = walk_groups(z, default_submodel, directory, ns, names, report,
                       [&](std::int32_t g, std::int64_t p, std::int64_t group_end) {
                         // A prefix can resolve outside the usable submodels; that group fails
                         // with status 1.
                         if (g < 1 || g > ns) return static_cast<std::int32_t>(ItemFailure::Unrecognised);
                         const std::int64_t t1 = std::max<std::int64_t>(directory(kDirThermalNodes, g), 0) + 1;
                         const std::int64_t t2 = std::min<std::int64_t>(directory(kDirThermalNodes, g + 1), nt);
                         const std::int64_t f1 = std::max<std::int64_t>(directory(kDirFluidNodes, g), 0) + 1;
                         const std::int64_t f2 = std::min<std::int64_t>(directory(kDirFluidNodes, g + 1), nf);
                         failure = read_items(
                             z, p, group_end, g,
                             [&](std::int32_t low, std::int32_t high) {
                               for (std::int64_t i = t1; i <= t2; ++i) {
                                 if (thermal_numbers(i) >= low && thermal_numbers(i) <= high)
                                   list(i) = static_cast<std::int32_t>(i);
                               }
                               for (std::int64_t j = f1; j <= f2; ++j) {
                                 if (fluid_numbers(j) >= low && fluid_numbers(j) <= high) {
                                   list(nt + j) = static_cast<std::int32_t>(nt + j);
                                 }
                               }
                               // Never stops early, so every item of every group is applied and
                               // checked.
                               return false;
                             },
                             bad_item);
                         return static_cast<std::int32_t>(failure);
                       });
  if (failure != ItemFailure::None) {
    if (problem != nullptr) *problem = item_problem(failure, bad_item, true);
    if (report != 0) {
      std::string text = failure_text(caller, failure, bad_item);
      // Range failures also append the squeezed text after ':'.
      if (failure != ItemFailure::Unrecognised) text += ":" + z;
      SETERX(text_padded(text, kLndszlMessageLength), 3, status, "LNDSZL");
    }
    return;
  }
  // A prefix failure leaves status non-zero while failure is None; the list is then not compacted.
  if (status != 0) return;
  // Compacts the marks in place. Each kept entry equals its own index and count never passes i, so
  // no unread mark is overwritten and the result stays ascending.
  for (std::int64_t i = 1; i <= room; ++i) {
    if (list(i) != 0) list(++count) = list(i);
  }
}

}  // namespace tna
