// The user-array lists of a submodel (LOADM, lists 52-65) and the making
// absolute of their information entries (SAPTUP).
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "store/list_loader_support.hpp"
#include "store/list_loaders.hpp"
#include "store/load_seams.hpp"
#include "store/model_directory.hpp"
#include "store/value_rules.hpp"

namespace tna {

using namespace loader_detail;  // NOLINT(google-build-using-namespace)

void SAPTUP(std::array<std::int32_t, kArrayOffsetWords>& offsets, std::int32_t first, std::int32_t last,
            std::int32_t& status, SaptupFault* fault) {
  status = 0;
  const std::int64_t lcv = std::max(FLAGS.LenCharValue, 0);
  std::array<std::int64_t, kArrayOffsetWords + 1> w{};
  for (int k = 1; k <= kArrayOffsetWords; ++k)
    w[static_cast<std::size_t>(k)] = offsets[static_cast<std::size_t>(k - 1)];
  w[4] *= lcv;  // characters for the duration of the call
  w[8] *= lcv;
  const std::int64_t info_size = std::min<std::int64_t>(w[5], gar_arrayinfolist.size());
  const std::int64_t pointers = std::min<std::int64_t>(last, gar_arrayinfopointers.size());
  const auto word = [&](std::int64_t position) -> std::int32_t& { return gar_arrayinfolist(position); };
  std::int64_t at = 0;  // the pointer position being checked
  const auto refuse = [&](bool pointer_list, const std::string& text) {
    status = 3;
    if (fault != nullptr) *fault = SaptupFault{at, pointer_list, text};
  };
  // The values of one kind that an entry's (count, first position) words
  // take: the position is relative to the submodel's values of that kind,
  // whose number is `available`; an empty array's position is not used.
  const auto values_fit = [&](std::int64_t e, int count_word, int position_word, std::int64_t available,
                              const char* what) {
    const std::int64_t count = word(e + count_word - 1);
    const std::int64_t position = word(e + position_word - 1);
    if (count < 0) {
      refuse(false, std::string("its ") + what + " count " + std::to_string(count) + " (word " +
                        std::to_string(count_word) + ") is below 0");
      return false;
    }
    if (count == 0) return true;
    if (position < 1 || position - 1 + count > available) {
      refuse(false, std::string("its ") + what + " from position " + std::to_string(position) + " (word " +
                        std::to_string(position_word) + "), " + std::to_string(count) +
                        " of them, are not within the " + std::to_string(available) + " the submodel holds");
      return false;
    }
    return true;
  };
  // Adds `add` to an entry word and checks it against `limit`.
  const auto shift = [&](std::int64_t position, std::int64_t add, std::int64_t limit) {
    const std::int64_t v = static_cast<std::int64_t>(word(position)) + add;
    if (v > limit || v > std::numeric_limits<std::int32_t>::max()) {
      refuse(false, "its value position " + std::to_string(v) + " lies beyond the model's values");
      return false;
    }
    word(position) = static_cast<std::int32_t>(v);
    return true;
  };
  LoopGuard guard("SAPTUP");
  for (std::int64_t i = std::max<std::int32_t>(first, 0) + 1; i <= pointers; ++i) {
    guard.tick();
    at = i;
    const std::int64_t pointer = gar_arrayinfopointers(i);
    const std::int64_t e = pointer + w[1];
    if (pointer < 1 || e > w[5] || e > info_size) {
      refuse(true, "its information pointer " + std::to_string(pointer) + " names no entry of the submodel's " +
                       std::to_string(w[5] - w[1]) + " information words");
      return;
    }
    gar_arrayinfopointers(i) = static_cast<std::int32_t>(e);
    const std::int32_t type = word(e);
    // Words of the entry that lie within the submodel's information words.
    const std::int64_t room = info_size - e + 1;
    const auto entry_fits = [&](std::int64_t words) {
      if (words <= room) return true;
      refuse(false, "its entry of type " + std::to_string(type) + " needs " + std::to_string(words) +
                        " words; the submodel's information words end after " + std::to_string(room));
      return false;
    };
    bool ok = true;
    switch (type) {
      case 1:
      case 2:
      case 3:
      case 5:
      case 6: {
        // Type, size, first value, number of dimensions, the dimensions.
        ok = entry_fits(4);
        if (!ok) break;
        const std::int64_t dims = word(e + 3);
        if (dims < 0 || !entry_fits(4 + dims)) {
          if (dims < 0) refuse(false, "its number of dimensions " + std::to_string(dims) + " is below 0");
          ok = false;
          break;
        }
        for (std::int64_t k = 1; k <= dims && ok; ++k) {
          if (word(e + 3 + k) < 0) {
            refuse(false, "its dimension " + std::to_string(k) + " is " + std::to_string(word(e + 3 + k)));
            ok = false;
          }
        }
        if (!ok) break;
        // Integer, real or character values (event times are reals); a
        // character array's values are at least one character each.
        const int kind = type == 1 ? 1 : type == 3 ? 3 : 2;
        const char* what = kind == 1 ? "integer values" : kind == 3 ? "character values" : "real values";
        const std::int64_t before = w[static_cast<std::size_t>(kind + 1)];
        const std::int64_t after = w[static_cast<std::size_t>(kind + 5)];
        ok = values_fit(e, 2, 3, after - before, what) && shift(e + 2, before, after);
        break;
      }
      case 4:
        // A table entry is six words: type, descriptor length, descriptor
        // position, number of reals, real position, number of independent
        // variables. Only the two positions move; word 6 is a count of
        // variables, not of character positions, and the words after it
        // belong to the next entry.
        ok = entry_fits(6) && values_fit(e, 2, 3, w[6] - w[2], "descriptor words") &&
             values_fit(e, 4, 5, w[7] - w[3], "real values");
        if (ok && word(e + 5) < 0) {
          refuse(false, "its number of variables " + std::to_string(word(e + 5)) + " is below 0");
          ok = false;
        }
        ok = ok && shift(e + 2, w[2], w[6]) && shift(e + 4, w[3], w[7]);
        break;
      default: refuse(false, "its type " + std::to_string(type) + " is not an array type (1 to 6)"); ok = false;
    }
    if (!ok) return;
  }
}

namespace {

// What the steps of LOADM share for one submodel.
struct ArraysLoad {
  LoadState& s;
  Mat<std::int32_t> d = model_directory();
  std::array<std::int32_t, kArrayOffsetWords>& off = s.array_offsets;  // off[k - 1] is word k
  AcdArrayData acd{};
  std::int32_t num_arrays = cap(FLAGS.NumAllArrays, gar_arraynames.size());
  std::int32_t num_pointers = cap(FLAGS.NumAllArrays, gar_arrayinfopointers.size());
  std::int32_t p14 = d(kDirArrayNames, s.m);  // array names before the submodel
  std::int32_t a[3] = {0, 0, 0};              // names of lists 52, 53, 54
  std::int32_t a64 = 0;                       // names of list 64
  std::int32_t names_read = 0;
  std::int32_t pointers_read = 0;
  std::int32_t values59 = 0;  // the submodel's own integer values
  std::int32_t values60 = 0;  // and real values
  bool mismatch = false;

  explicit ArraysLoad(LoadState& state) : s(state) {}
  std::int32_t all_names() const { return a[0] + a[1] + a[2] + a64; }
  void mismatch_detail(const std::string& problem) {
    detail(s, "LOADM ", problem, "Array names, information pointers and values must match");
    mismatch = true;
  }
};

// Step 1: the analysis-case file's arrays of the current submodel.
std::int32_t arrays_from_acd(ArraysLoad& l) {
  load_seams().acda_getarraydata(l.acd);
  return 0;
}

// Step 2: names of integer, real and character arrays.
std::int32_t array_names(ArraysLoad& l) {
  for (int k = 0; k < 3; ++k) {
    const std::int32_t list = 52 + k;
    if (!l.s.lists.present(list)) continue;
    const std::int32_t status =
        read_list(l.s, "LOADM ", list, l.p14 + l.names_read, l.num_arrays, gar_arraynames, l.a[k]);
    l.names_read += l.a[k];
    if (status != 0) return status;
  }
  return 0;
}

// Step 3: information entries.
std::int32_t array_information(ArraysLoad& l) {
  l.off[4] = l.off[0];
  if (l.s.lists.present(55)) {
    std::int32_t count = 0;
    const std::int32_t status = read_list(
        l.s, "LOADM ", 55, l.off[0], cap(FLAGS.LenArrayInfoList, gar_arrayinfolist.size()), gar_arrayinfolist, count);
    l.off[4] = l.off[0] + count;
    return status;
  }
  if (l.names_read > 0) l.mismatch_detail("Array names without array information (list 55)");
  return 0;
}

// Step 4: information pointers, one per name of lists 52-54.
std::int32_t array_pointers(ArraysLoad& l) {
  for (int k = 0; k < 3; ++k) {
    const std::int32_t list = 56 + k;
    std::int32_t count = 0;
    if (l.s.lists.present(list)) {
      const std::int32_t status =
          read_list(l.s, "LOADM ", list, l.p14 + l.pointers_read, l.num_pointers, gar_arrayinfopointers, count);
      l.pointers_read += count;
      if (status != 0) return status;
    }
    if (count != l.a[k]) {
      report_count(l.s, "LOADM ", list, "array information pointers", count, l.a[k],
                   "One pointer per array name of list " + std::to_string(52 + k));
      l.mismatch = true;
    }
  }
  return 0;
}

// Steps 5 and 6: the submodel's integer (real) values, then those of the
// analysis-case file behind them. `own` receives the submodel's own count.
template <typename T>
std::int32_t array_values(ArraysLoad& l, std::int32_t list, Array<T>& target, std::int32_t flags_count,
                          std::size_t before, std::vector<T>& from_acd, std::int32_t& own, const char* kind) {
  const std::int32_t capacity = cap(flags_count, target.size());
  l.off[before + 4] = l.off[before];
  if (l.s.lists.present(list)) {
    const std::int32_t status = read_list(l.s, "LOADM ", list, l.off[before], capacity, target, own);
    l.off[before + 4] = l.off[before] + own;
    if (status != 0) return status;
  }
  if (from_acd.empty()) return 0;
  const auto n = static_cast<std::int64_t>(from_acd.size());
  if (l.off[before + 4] + n > capacity) {
    detail(l.s, "LOADM ", std::string("The analysis-case file's ") + kind + " array values do not fit",
           std::to_string(n) + " values behind " + std::to_string(l.off[before + 4]) + "; room for " +
               std::to_string(capacity));
    return 2;
  }
  std::int32_t status = 0;
  const Vec<T> source(from_acd.data(), n);
  const Vec<T> behind = target.vec().tail(l.off[before + 4] + 1, n);
  if constexpr (std::is_same_v<T, double>) {
    SCOPYD(source, static_cast<std::int32_t>(n), status, behind);
  } else {
    SICOPY(source, static_cast<std::int32_t>(n), status, behind);
  }
  if (status != 0) return status;
  l.off[before + 4] += static_cast<std::int32_t>(n);
  return 0;
}

std::int32_t integer_array_values(ArraysLoad& l) {
  return array_values(l, 59, gar_arrayvaluesint, FLAGS.NumIntegerArrayElements, 1, l.acd.descriptor_words, l.values59,
                      "integer");
}

std::int32_t real_array_values(ArraysLoad& l) {
  return array_values(l, 60, gar_arrayvaluesreal, FLAGS.NumRealArrayElements, 2, l.acd.real_values, l.values60, "real");
}

// Step 7: character values.
std::int32_t character_array_values(ArraysLoad& l) {
  l.off[7] = l.off[3];
  if (l.s.lists.present(61)) {
    std::int32_t count = 0;
    const std::int32_t status =
        read_list(l.s, "LOADM ", 61, l.off[3], cap(FLAGS.NumCharArrayElements, gar_arrayvalueschar.size()),
                  gar_arrayvalueschar, count);
    l.off[7] = l.off[3] + count;
    return status;
  }
  if (l.a[2] > 0) l.mismatch_detail("Character arrays without character values (list 61)");
  return 0;
}

// Step 8.
std::int32_t skip_lists_62_63(ArraysLoad& l) { return skip_lists(l.s, 62, 63) != 0 ? 1 : 0; }

// Steps 9 and 10: more names and their pointers.
std::int32_t more_array_names(ArraysLoad& l) {
  if (!l.s.lists.present(64)) return 0;
  return read_list(l.s, "LOADM ", 64, l.p14 + l.names_read, l.num_arrays, gar_arraynames, l.a64);
}

std::int32_t more_array_pointers(ArraysLoad& l) {
  if (l.s.lists.present(65)) {
    std::int32_t count = 0;
    const std::int32_t status =
        read_list(l.s, "LOADM ", 65, l.p14 + l.pointers_read, l.num_pointers, gar_arrayinfopointers, count);
    if (status != 0) return status;
    if (count != l.a64) {
      report_count(l.s, "LOADM ", 65, "array information pointers", count, l.a64,
                   "One pointer per array name of list 64");
      l.mismatch = true;
    }
    return 0;
  }
  if (l.mismatch) return 2;
  if (l.a64 > 0) l.mismatch_detail("Array names of list 64 without information pointers (list 65)");
  return 0;
}

// Step 11: value positions from the analysis-case file, then absolute entries.
std::int32_t array_positions(ArraysLoad& l) {
  if (l.mismatch) return 0;
  if (l.acd.num_arrays > 0) {
    load_seams().acda_updatearraypointers(l.acd.num_arrays, l.values59, l.values60, l.off[0], l.p14,
                                          l.p14 + l.all_names());
  }
  if (l.all_names() == 0) return 0;
  // Also for the main model: nothing is added there, but every entry is
  // checked against the values the submodel provides.
  SaptupFault fault;
  std::int32_t status = 0;
  SAPTUP(l.off, l.p14, l.p14 + l.all_names(), status, &fault);
  if (status == 0) return 0;
  // The list that holds the faulty word: the entry's (55) or the array's
  // pointer list (56, 57, 58 by type, 65 for list 64's names).
  const std::int64_t r = fault.pointer_position - l.p14;
  const std::int32_t pointer_list = r <= l.a[0]                     ? 56
                                    : r <= l.a[0] + l.a[1]          ? 57
                                    : r <= l.a[0] + l.a[1] + l.a[2] ? 58
                                                                    : 65;
  const std::string name = fault.pointer_position >= 1 && fault.pointer_position <= gar_arraynames.size()
                               ? std::string(text_trimmed(gar_arraynames(fault.pointer_position).view()))
                               : std::string("?");
  detail(l.s, "SAPTUP", "Array " + name + " is not within the submodel's arrays",
         "List " + std::to_string(fault.pointer ? pointer_list : 55) + ": " + fault.text);
  return status;
}

// Step 12: the abscissae of the submodel's functions of one variable, its
// real arrays of dimensions (2, N) (store/value_rules.hpp), whether their
// values come from the model data file or from the analysis-case file: the
// interpolations would take points out of order as if they ascended.
std::int32_t pair_array_order(ArraysLoad& l) {
  if (l.mismatch) return 0;
  const std::int64_t last = std::min<std::int64_t>(
      {static_cast<std::int64_t>(l.p14) + l.all_names(), gar_arrayinfopointers.size(), gar_arraynames.size()});
  // The submodel's own real values end here; the analysis-case file's follow.
  const std::int64_t own_end = static_cast<std::int64_t>(l.off[2]) + l.values60;
  for (std::int64_t i = static_cast<std::int64_t>(l.p14) + 1; i <= last; ++i) {
    // Entries made absolute and checked against the values by SAPTUP.
    const std::int64_t e = gar_arrayinfopointers(i);
    if (!holds_pairs(gar_arrayinfolist(e) == 2, gar_arrayinfolist(e + 3), gar_arrayinfolist(e + 4))) continue;
    const std::int64_t size = gar_arrayinfolist(e + 1);
    const std::int64_t first = gar_arrayinfolist(e + 2);
    if (size < 4) continue;  // fewer than two pairs
    const std::span<const double> values(gar_arrayvaluesreal.vec().tail(first, size).data(),
                                         static_cast<std::size_t>(size));
    const std::int64_t pair = first_pair_out_of_order(values);
    if (pair == 0) continue;
    std::string info = pair_out_of_order_text(values, pair);
    info[0] = 'P';
    detail(l.s, "LOADM ",
           "Array " + std::string(text_trimmed(gar_arraynames(i).view())) + ": its abscissae do not ascend",
           info + " (its values from " + (first > own_end ? "the analysis-case file" : "list 60") + "); " +
               std::string(kPairOrderRule));
    return 1;
  }
  return 0;
}

}  // namespace

std::int32_t LOADM(LoadState& s) {
  ArraysLoad l(s);
  // The steps in order; the first that fails ends the list with its status.
  std::int32_t (*const steps[])(ArraysLoad&) = {arrays_from_acd,        array_names,          array_information,
                                                array_pointers,         integer_array_values, real_array_values,
                                                character_array_values, skip_lists_62_63,     more_array_names,
                                                more_array_pointers,    array_positions,
                                                pair_array_order};
  std::int32_t status = 0;
  for (const auto step : steps) {
    status = step(l);
    if (status != 0) break;
  }
  if (status == 0 && l.mismatch) status = 2;
  // Whatever the outcome: the submodel's names, and the offsets after it
  // become those before the next.
  l.d(kDirArrayNames, s.m + 1) = l.p14 + l.all_names();
  for (int k = 0; k < 4; ++k) l.off[static_cast<std::size_t>(k)] = l.off[static_cast<std::size_t>(k + 4)];
  return status;
}

}  // namespace tna
