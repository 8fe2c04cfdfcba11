/*
 * Defines the global real, integer and text control-constant records and the per-submodel local
 * arrays. The X-macro file control_constants.def generates every per-constant table and switch
 * here: member pointers and text offsets in storage order, names indexed by CcId, and the
 * undefined and value tests. The bulk getters walk the alphabetical index lists and read through
 * the storage-order tables into caller arrays with a checked stride. SCNTRL checks the caller's
 * counts against the compiled ones and returns every name in storage order. SLDINC and
 * cc_reset_for_tests restore defaults.
 */
#include "frame/control_constants.hpp"

#include <algorithm>
#include <cstring>

#include "frame/array_utils.hpp"
#include "frame/fatal.hpp"

namespace tna {

namespace {

// Text fields start all blanks, not NUL. The real and integer records are value-initialised to
// zero.
constexpr GlocRecord blank_gloc() {
  GlocRecord r{};
#define CC_TEXT(NAME, name, length, default_value)                                                                     \
  for (char& c : r.NAME) c = ' ';
#include "frame/control_constants.def"
  return r;
}

// Storage position (0-based) -> value, for the bulk getters.
constexpr double GlorRecord::*kGlorMembers[] = {
#define CC_REAL(NAME, name) &GlorRecord::NAME,
#include "frame/control_constants.def"
};
constexpr std::int32_t GloiRecord::*kGloiMembers[] = {
#define CC_INT(NAME, name) &GloiRecord::NAME,
#include "frame/control_constants.def"
};
struct TextField {
  std::size_t offset;
  std::size_t length;
};
// Offset and length of each text field inside GlocRecord, in storage order.
constexpr TextField kGlocFields[] = {
#define CC_TEXT(NAME, name, length, default_value) {offsetof(GlocRecord, NAME), length},
#include "frame/control_constants.def"
};
// These assertions fail the build if the .def entries and the declared counts disagree.
static_assert(std::size(kGlorMembers) == kNumGlobalReal);
static_assert(std::size(kGloiMembers) == kNumGlobalInt);
static_assert(std::size(kGlocFields) == kNumGlobalText);

std::string_view gloc_field(std::size_t storage_index) {
  const TextField& f = kGlocFields[storage_index];
  // A view straight into GLOC's bytes, exactly `length` characters long and not NUL-terminated.
  return {reinterpret_cast<const char*>(&GLOC) + f.offset, f.length};
}

// Checks that `count` values with the given stride fit into `available` elements.
std::size_t checked_stride(std::ptrdiff_t stride, std::size_t count, std::size_t available, std::string_view routine) {
  // A stride of 0 is treated as 1 and a negative stride is an error.
  if (stride == 0) stride = 1;
  if (stride < 0) ERROR(routine);
  const auto step = static_cast<std::size_t>(stride);
  // The last index written, (count - 1) * step, must be below `available`. Dividing instead of
  // multiplying avoids overflow. For example, count 10 and step 2 need 19 elements: 18 / 2 = 9
  // passes, while 18 elements give 17 / 2 = 8 < 9, which is an error.
  if (available < 1 || (available - 1) / step < count - 1) ERROR(routine);
  return step;
}

}  // namespace

GlorRecord GLOR{};
GloiRecord GLOI{};
GlocRecord GLOC = blank_gloc();

Array<std::int32_t> LOCI;
Array<double> LOCR;

void cc_allocate_local_records(std::int64_t num_submodels) {
  // A negative submodel count allocates empty arrays.
  const std::int64_t m = num_submodels > 0 ? num_submodels : 0;
  LOCI.allocate(m * kNumLocalInt);
  LOCR.allocate(m * kNumLocalReal);
}

// Storage order is NODES and NODESM first, then the integers, then the reals, then the texts.
std::array<std::string_view, kNumAllControlConstants> cc_storage_order_names() {
  std::array<std::string_view, kNumAllControlConstants> names{};
  std::size_t k = 0;
  names[k++] = "NODES";
  names[k++] = "NODESM";
  for (std::string_view n : cc_detail::kIntStorageNames) names[k++] = n;
  for (std::string_view n : cc_detail::kRealStorageNames) names[k++] = n;
  for (std::string_view n : cc_detail::kTextStorageNames) names[k++] = n;
  return names;
}

void gcc_getvaluesreal(std::span<double> out, std::ptrdiff_t stride) {
  const std::size_t step = checked_stride(stride, kNumGlobalReal, out.size(), "gcc_getvaluesreal");
  // The k-th alphabetical real goes to out[k * step].
  for (std::size_t k = 0; k < kRealAlphabetical.size(); ++k) {
    out[k * step] = GLOR.*kGlorMembers[static_cast<std::size_t>(kRealAlphabetical[k])];
  }
}

void gcc_getvaluesint(std::span<std::int32_t> out, std::ptrdiff_t stride) {
  const std::size_t step = checked_stride(stride, kNumGlobalInt, out.size(), "gcc_getvaluesint");
  for (std::size_t k = 0; k < kIntAlphabetical.size(); ++k) {
    out[k * step] = GLOI.*kGloiMembers[static_cast<std::size_t>(kIntAlphabetical[k])];
  }
}

void gcc_getvalueschar(TextVec out) {
  // At least one element per global text constant is required, whatever each element's length.
  if (out.size() < kNumGlobalText) ERROR("gcc_getvalueschar");
  for (std::size_t k = 0; k < kTextAlphabetical.size(); ++k) {
    const std::string_view value = gloc_field(static_cast<std::size_t>(kTextAlphabetical[k]));
    // Cut to 8 characters, padded to 132, then stored into the caller's element.
    const std::string text = text_padded(value.substr(0, std::min(value.size(), kBulkTextCut)), kBulkTextLength);
    // TextVec is 1-based.
    text_assign(out(static_cast<std::int64_t>(k) + 1), text);
  }
}

void SCNTRL(std::int32_t num_global_char, std::int32_t num_global_int, std::int32_t num_global_real,
            std::int32_t num_local_char, std::int32_t num_local_int, std::int32_t num_local_real, TextVec names,
            std::int32_t& status) {
  // Any count differing from the compiled layout, or a names array too short, gives status 1 and
  // writes nothing.
  if (num_global_char != kNumGlobalText || num_global_int != kNumGlobalInt || num_global_real != kNumGlobalReal ||
      num_local_char != kNumLocalText || num_local_int != kNumLocalInt || num_local_real != kNumLocalReal ||
      names.size() < kNumAllControlConstants) {
    status = 1;
    return;
  }
  const auto table = cc_storage_order_names();
  for (std::size_t k = 0; k < table.size(); ++k) text_assign(names(static_cast<std::int64_t>(k) + 1), table[k]);
}

namespace {

// Reals followed by integers, in .def order, indexed by CcId's value.
constexpr std::string_view kIdNames[] = {
#define CC_REAL(NAME, name) #NAME,
#define CC_INT(NAME, name) #NAME,
#include "frame/control_constants.def"
};

}  // namespace

std::string_view cc_id_name(CcId id) { return kIdNames[static_cast<std::size_t>(id)]; }

// Text constants and unmatched ids report false.
bool cc_undefined(CcId id) {
#define CC_REAL(NAME, name)                                                                                            \
  if (id == CcId::NAME) return SDUNDF(GLOR.NAME);
#define CC_INT(NAME, name)                                                                                             \
  if (id == CcId::NAME) return SDUNDF(GLOI.NAME);
#include "frame/control_constants.def"
  return false;
}

// Integers are returned widened to double, and an unmatched id gives 0.0.
double cc_value(CcId id) {
#define CC_REAL(NAME, name)                                                                                            \
  if (id == CcId::NAME) return GLOR.NAME;
#define CC_INT(NAME, name)                                                                                             \
  if (id == CcId::NAME) return GLOI.NAME;
#include "frame/control_constants.def"
  return 0.0;
}

void SLDINC() {
// Each text constant takes its .def default under the assignment rule.
#define CC_TEXT(NAME, name, length, default_value) text_assign(cc_text(GLOC.NAME), default_value);
#include "frame/control_constants.def"
}

// Local arrays are released, so cc_allocate_local_records must run again before LOCI or LOCR are
// used.
void cc_reset_for_tests() {
  GLOR = GlorRecord{};
  GLOI = GloiRecord{};
  GLOC = blank_gloc();
  LOCI.release();
  LOCR.release();
}

}  // namespace tna
