/*
 * Prints node table output for PRNDTB. PRNDTB strips the blanks from ZENTS and decodes it with
 * LSDNTT into a list of entity codes and an optional sort key. LSTINT prints the heading and has
 * LSTBFM build the table formats. LS1NTB is then called for the submodel or, when the number is
 * positive, for each submodel of its subtree. LS1NTB gathers that submodel's nodes in dynamic-core
 * work space, sorts them by one entity's values when asked, then prints a frame and one or two
 * tables. A failed check is reported at severity 3 and printing goes no further.
 */
#include "output/nodal_table.hpp"

#include <algorithm>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/search_sort.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/print_records.hpp"
#include "output/status_header.hpp"
#include "store/entity_codes.hpp"
#include "store/group_nodes.hpp"
#include "store/model_directory.hpp"

namespace tna {

using print_detail::print_unit;
using print_detail::significant;
using print_detail::write_records;

namespace {

constexpr std::size_t kDecodeMessageLength = 100;
constexpr std::string_view kDystorAdvice =
    "Printing table output with PRNDTB.@Increase DYSTOR on $EXECUTION record, see User Manual description of "
    "$EXECUTION block.";

void decode_message(std::string text, std::int32_t number, std::int32_t& status) {
  // The text is cut to 100 characters, and status takes the message number, so the last fault
  // decides the status.
  if (text.size() > kDecodeMessageLength) text.resize(kDecodeMessageLength);
  SETERX(text, 3, number, "LSDNTT");
  status = number;
}

// Codes 42 to 48 are the conductor entities in the mixing checks.
bool conductor_code(std::int32_t code) { return code >= 42 && code <= 48; }

std::int32_t user_entity_count() { return SPRSIZ(3) + SPRSIZ(4) + SPRSIZ(5); }

}  // namespace

// Kinds are searched in the order real (SPRSIZ(5)), integer (SPRSIZ(4)), character (SPRSIZ(3)),
// and the code is 100 * kind + place. Example: the third real name gives 103, the second integer
// name 202. code stays 0 when nothing matches.
void SPRENT(std::string_view name, std::int32_t& code, std::int32_t length) {
  code = 0;
  // Only the first length characters of the name are used, with length clamped to the name's size.
  const std::string_view key =
      name.substr(0, static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, name.size())));
  const std::int64_t slots = SPRNOD.slots();
  const TextVec all = SPRNOD.names();
  const std::int32_t counts[3] = {SPRSIZ(5), SPRSIZ(4), SPRSIZ(3)};
  LoopGuard guard("SPRENT");
  for (std::int32_t kind = 1; kind <= 3 && kind <= SPRNOD.kinds(); ++kind) {
    guard.tick();
    // The count searched never exceeds the slots in one column.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(counts[kind - 1], slots));
    if (n < 1) continue;
    // View over the kind's column inside the contiguous name storage, which starts (kind - 1) *
    // slots names in.
    const TextVec column(all.data() + (kind - 1) * slots * kEntityNameLength, slots, kEntityNameLength);
    std::int32_t status = 0;
    std::int32_t found = 0;
    std::int32_t place = 0;
    SRFNDZ(column, n, key, status, found, place);
    if (found == 1) {
      code = 100 * kind + place;
      return;
    }
  }
}

void LSDNTT(std::int32_t capacity, std::int32_t flag_capacity, std::int32_t highest_code, std::string_view caller,
            std::string_view text, std::int32_t length, Vec<std::int32_t> codes, std::int32_t& conductor_flag,
            Vec<std::int32_t> taken, std::int32_t& node_flag, std::int32_t& count, std::int32_t& sort_key,
            std::int32_t& status) {
  status = 0;
  count = 0;
  // Both views are limited to the given capacities and to the arrays' real sizes.
  const Vec<std::int32_t> list(codes.data(), std::clamp<std::int64_t>(capacity, 0, codes.size()));
  const Vec<std::int32_t> flags(taken.data(), std::clamp<std::int64_t>(flag_capacity, 0, taken.size()));
  const std::string who(caller);
  const std::string_view all =
      text.substr(0, static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, text.size())));
  std::size_t position = 0;
  LoopGuard guard("LSDNTT");
  while (position < all.size()) {
    guard.tick();
    const std::size_t comma = all.find(',', position);
    const std::size_t end = comma == std::string_view::npos ? all.size() : comma;
    const std::string_view item = all.substr(position, end - position);
    // A trailing comma sets position to the end, so "T," yields no empty last item, while ",T" or
    // "T,,C" does.
    position = comma == std::string_view::npos ? all.size() : comma + 1;

    if (item.empty()) {
      decode_message(who + ": Mistake in ZENTS, invalid entity reference@Entity=", 6, status);
      continue;
    }
    int order = 0;
    std::string_view name = item;
    // A -INC or -DEC suffix makes the item a sort request with order 1 or -1. Anything after the
    // suffix is ignored.
    if (const std::size_t p = item.find("-INC"); p != std::string_view::npos) {
      name = item.substr(0, p);
      order = 1;
    } else if (const std::size_t q = item.find("-DEC"); q != std::string_view::npos) {
      name = item.substr(0, q);
      order = -1;
    }
    std::int32_t code = 0;
    // Built-in names have at most three characters and are matched against the entity names up to
    // highest_code.
    if (!name.empty() && name.size() <= 3) {
      for (std::int32_t c = 1; c <= highest_code && c <= kNumEntityCodes; ++c) {
        if (text_equal(name, ENTNAM(c).view())) {
          code = c;
          break;
        }
      }
    }
    // User entity names are searched only if the model has any.
    if (code == 0 && !name.empty() && user_entity_count() > 0) {
      SPRENT(name, code, static_cast<std::int32_t>(name.size()));
    }
    if (code == 0) {
      decode_message(who + ": Mistake in ZENTS, invalid entity reference@Entity=" + std::string(item), 5, status);
      continue;
    }
    // While conductor_flag is set, only codes 37 to 48 are taken; while node_flag is set,
    // conductor codes are refused.
    if ((conductor_flag != 0 && !(code >= 37 && code <= 48)) || (node_flag != 0 && conductor_code(code))) {
      decode_message(who + ": Mistake in ZENTS, mixed node & conductor entities", 1, status);
      continue;
    }
    if (code >= 37 && code <= 41) {
      decode_message(
          "Mistake in ZENTS, invalid entity reference@" + who + ": Decoding ZENTS@Entity = " + std::string(item), 2,
          status);
      continue;
    }
    // Only a plain item goes into the list through LSNTID. listed 1 sets status 1 with no message;
    // listed 2 means the list is full.
    if (order == 0) {
      std::int32_t listed = 0;
      LSNTID(highest_code, code, caller, list, conductor_flag, flags, node_flag, count, listed);
      if (listed == 1) {
        status = 1;
      } else if (listed == 2) {
        decode_message(who + ": Mistake in ZENTS, too many entities@Entity=" + std::string(item), 7, status);
      }
      continue;
    }
    // Character-valued entities cannot order the nodes.
    if (ENTRIC(code) == kEntityCharacter) {
      decode_message(who + ": Mistake in ZENTS, invalid sequence identifier@Entity=" + std::string(item), 4, status);
      continue;
    }
    // The previous sort key is compared by code alone. A node key mixed with a conductor list, or
    // the other way round, is dropped and reported.
    const std::int32_t previous = sort_key < 0 ? -sort_key : sort_key;
    const bool previous_node = previous != 0 && !conductor_code(previous);
    const bool previous_conductor = previous != 0 && conductor_code(previous);
    if ((previous_node && conductor_flag != 0) || (previous_conductor && node_flag != 0)) {
      sort_key = 0;
      decode_message(who + ": Mistake in ZENTS, mixed node & conductor entities", 3, status);
      continue;
    }
    // A sort item is never added to the list, and the last one wins. Example: "T,C-DEC" lists T
    // and sets the key to minus C's code.
    sort_key = order * code;
  }
}

void LSTINT(Vec<std::int32_t> codes, std::int32_t count, std::string_view zents, std::int32_t width,
            std::string_view zlabel, std::int32_t decoding_status, TableFormats& formats) {
  // The table always starts on a new page under the status header.
  PRPAGE();
  PRHEAD();
  const int unit = print_unit();
  std::string_view entities = significant(zents);
  // The ZENTS echo is cut to width - 26 characters. Example: width 132 leaves 106.
  const auto room = static_cast<std::size_t>(std::max(width - 26, 0));
  if (entities.size() > room) entities = entities.substr(0, room);
  write_records(unit, "(1X , 'TABLE OUTPUT WITH ZENTS = ''' , A , '''' )", {entities});
  write_records(unit, "(1X , 'FOR NODES OF ZLABEL = ''' , A , '''' )", {zlabel});
  PRTINF.LinesUsed += 2;
  // LSTBFM fills formats, which LS1NTB uses for every submodel.
  LSTBFM(codes, count, width, decoding_status, formats);
}

void LSSEQN(std::int32_t code, Vec<std::int32_t> nodes, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::int32_t count, Vec<double> keys, std::int32_t& status, std::string_view caller) {
  status = 0;
  LoopGuard guard("LSSEQN");
  // Bounded by count and by both arrays' sizes; the first non-zero status from the value lookup
  // ends the loop.
  for (std::int32_t k = 1; k <= count && k <= nodes.size() && k <= keys.size(); ++k) {
    guard.tick();
    LSNTVR(code, nodes(k), fluid_stride, thermal_count, caller, keys(k), status);
    if (status != 0) return;
  }
}

void LSSEQI(std::int32_t code, Vec<std::int32_t> nodes, std::int32_t fluid_stride, std::int32_t thermal_count,
            std::int32_t count, Vec<std::int32_t> keys, std::int32_t& status, std::string_view caller) {
  status = 0;
  LoopGuard guard("LSSEQI");
  for (std::int32_t k = 1; k <= count && k <= nodes.size() && k <= keys.size(); ++k) {
    guard.tick();
    LSNTVI(code, nodes(k), fluid_stride, thermal_count, caller, keys(k), status);
    if (status != 0) return;
  }
}

void LS1NTB(std::int32_t request, std::int32_t submodel, std::int32_t sort_key, std::string_view zlabel,
            std::int32_t width, Vec<std::int32_t> codes, const TableFormats& formats, std::int32_t& error) {
  error = 0;
  // The scope gives back every take_int and take_real made below whenever the function returns.
  DynamicCoreScope scope;  // gives the work space back on every return
  const std::int32_t nt = std::max(FLAGS.NumThermalNodes, 0);
  const std::int32_t stride = std::max(FLAGS.NumFluidNodes, 1);
  // Room for every thermal node plus the fluid-node stride, which is at least 1.
  const std::int64_t capacity = static_cast<std::int64_t>(nt) + stride;
  // Both the core length and the free integer core have to cover the node list.
  if (FLAGS.LenDynamicCore < static_cast<std::int64_t>(FLAGS.NextFreeIntCore) + capacity ||
      core_free_int() < capacity) {
    SETERX("Insufficient integer work space.@" + std::string(kDystorAdvice), 3, 1, "LS1NTB");
    error = 1;
    return;
  }
  const Vec<std::int32_t> room = core_int(FLAGS.NextFreeIntCore, capacity);
  std::int32_t count = 0;
  Lschnd(request, static_cast<std::int32_t>(capacity), "BOTH", 1, "PRNDTB", -submodel, zlabel, error, room, count);
  // Reserves the count entries used; a zero start is treated like an empty list.
  const std::int64_t first = scope.take_int(count);
  if (count == 0 || error != 0 || first == 0) return;
  const Vec<std::int32_t> nodes(room.data(), count);

  if (sort_key != 0) {
    const std::int32_t code = sort_key < 0 ? -sort_key : sort_key;
    const std::string_view order = sort_key > 0 ? "INC" : "DEC";
    std::int32_t status = 0;
    // Integer-valued entities are sorted with integer keys from integer core; all other entities
    // use real keys from real core.
    if (ENTRIC(code) == kEntityInteger) {
      if (static_cast<std::int64_t>(FLAGS.LenDynamicCore) - FLAGS.NextFreeIntCore + 1 < count ||
          core_free_int() < count) {
        SETERX("Insufficient integer work space.@" + std::string(kDystorAdvice), 3, 3, "LS1NTB");
        error = 1;
        return;
      }
      const Vec<std::int32_t> keys = core_int(scope.take_int(count), count);
      LSSEQI(code, nodes, stride, nt, count, keys, status, "PRNDTB");
      if (status != 0) {
        error = status;
        return;
      }
      SORTII(order, count, nodes, keys, status);
    } else {
      if (static_cast<std::int64_t>(FLAGS.LenDynamicCore) - FLAGS.NextFreeRealCore + 1 < count ||
          core_free_real() < count) {
        SETERX("Insufficient real work space.@" + std::string(kDystorAdvice), 3, 2, "LS1NTB");
        error = 1;
        return;
      }
      const Vec<double> keys = core_real(scope.take_real(count), count);
      LSSEQN(code, nodes, stride, nt, count, keys, status, "PRNDTB");
      if (status != 0) {
        error = status;
        return;
      }
      SORTRI(order, count, nodes, keys, status);
    }
  }

  // Frame: rule and compound submodel name.
  const int unit = print_unit();
  TextArray chain(kMaxChainLevels, kSubmodelNameLength);
  std::int32_t names = 0;
  std::int32_t name_status = 0;
  SCCNAM(model_directory(), gar_modelnames.vec(), submodel, chain.vec(), names, name_status);
  if (name_status != 0) names = 0;
  // q is width / 24, and at least 1. Example: width 132 gives q 5, and 3 names need (3 + 59) / 5 =
  // 12 lines. When fewer remain, a new page replaces the rule.
  const std::int32_t q = std::max(width / 24, 1);
  if (PRTINF.LinesPerPage - PRTINF.LinesUsed < (names + 12 * q - 1) / q) {
    PRPAGE();
  } else {
    const std::string rule(static_cast<std::size_t>(std::clamp(width, 0, 132)), '=');
    write_records(unit, "(/, 1X, A, // )", {std::string_view(rule)});
    PRTINF.LinesUsed += 3;
  }
  // Prints the compound submodel name.
  if (names > 0) LSPCNM(chain.vec(), names, 1, width);
  write_records(unit, "(1X)", {});
  ++PRTINF.LinesUsed;

  std::int32_t status = 0;
  // The first table prints the first first_count codes; when a continuation table exists, it
  // prints the codes that follow.
  LS1TAB(codes, formats.first_count, formats.first, nodes, count, width, status);
  error = status;
  if (error == 0 && formats.continuation != 0) {
    write_records(unit, "(1X)", {});
    ++PRTINF.LinesUsed;
    // The continuation start and length are clamped to the code array, so a wrong count cannot
    // read past it.
    const std::int64_t from = std::clamp<std::int64_t>(formats.first_count, 0, codes.size());
    const Vec<std::int32_t> rest(codes.data() + from,
                                 std::clamp<std::int64_t>(formats.continuation_count, 0, codes.size() - from));
    LS1TAB(rest, formats.continuation_count, formats.continuation_table, nodes, count, width, status);
    error = status;
  }
}

void PRNDTB(std::string_view zlabel, std::string_view zents, std::int32_t submodel) {
  // The entity list without blanks; a longer list than the print takes is
  // refused here rather than stopping the run.
  std::string squeezed(std::max<std::size_t>(zents.size(), kZentsLength), ' ');
  std::int32_t quote = 0;
  std::int32_t length = 0;
  Sdblkx(zents, quote, squeezed, length);
  length = static_cast<std::int32_t>(text_trim_len(squeezed));
  if (length > kZentsLength) {
    std::string text = "PRNDTB: Mistake in ZENTS, entity list longer than 132 characters@Entity list = " +
                       squeezed.substr(0, static_cast<std::size_t>(length));
    SETERX(text, 3, 3, "PRNDTB");
    return;
  }
  // Cut to the print length only after the length check has passed.
  squeezed.resize(kZentsLength);

  // Room for every built-in list code plus one per user entity.
  const std::int32_t capacity = kHighestListCode + std::max(user_entity_count(), 0);
  Array<std::int32_t> codes(capacity);
  Array<std::int32_t> taken(kEntityFlagCapacity);
  std::int32_t conductor_flag = 0;
  std::int32_t node_flag = 0;
  std::int32_t count = 0;
  std::int32_t sort_key = 0;
  std::int32_t status = 0;
  LSDNTT(capacity, kEntityFlagCapacity, kHighestListCode, "PRNDTB", squeezed, length, codes.vec(), conductor_flag,
         taken.vec(), node_flag, count, sort_key, status);
  // A ZENTS holding only sort items also ends here, because sort items are never listed.
  if (count == 0) {
    SETERX("PRNDTB: Mistake in ZENTS, no entities to output", 3, 1, "PRNDTB");
    return;
  }
  // No node entity was listed, so the request is refused with nothing printed.
  if (node_flag == 0) {
    SETERX("PRNDTB: Mistake in ZENTS, only node entities allowed", 3, 2, "PRNDTB");
    return;
  }
  const std::int32_t ns = std::max(FLAGS.NumSubmodels, 0);
  // A negative number prints only that submodel; a positive one also covers its subtree. m must
  // also lie below the directory's column count.
  const std::int64_t m = submodel < 0 ? -static_cast<std::int64_t>(submodel) : submodel;
  if (m < 1 || m > ns || m >= model_directory().cols()) {
    SETERX("PRNDTB: Invalid submodel number@Printing table output with PRNDTB.@Submodel = " + IToC(submodel) +
               ", the model has " + IToC(ns) + " submodels",
           3, 4, "PRNDTB");
    return;
  }

  const std::int32_t width = GLOI.WIDTH;
  TableFormats formats;
  // LSDNTT's status is passed on as the decoding status.
  LSTINT(codes.vec(), count, squeezed, width, zlabel, status, formats);

  std::int64_t last = m;
  // Example: submodel 2 with a subtree size of 3 prints submodels 2 to 4, and the range is clamped
  // to the model's submodel count.
  if (submodel > 0) last = std::clamp<std::int64_t>(m + model_directory()(kDirSubtree, m) - 1, m, ns);
  LoopGuard guard("PRNDTB");
  for (std::int64_t w = m; w <= last; ++w) {
    guard.tick();
    std::int32_t error = 0;
    LS1NTB(submodel, static_cast<std::int32_t>(w), sort_key, zlabel, width, codes.vec(), formats, error);
    // The first failed submodel ends the loop; the remaining submodels are not printed.
    if (error != 0) break;
  }
}

}  // namespace tna
