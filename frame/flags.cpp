/*
 * Holds the run's global flag records, the SPRNOD name table and the model name, all with checked
 * 1-based access: an index out of range ends the run through ERROR naming the record. The model
 * name lives in a function-local static, so it exists from its first use.
 */
#include "frame/flags.hpp"

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"

namespace tna {

FlagsRecord FLAGS{};
SprsizRecord SPRSIZ{};
SprnodTable SPRNOD{};
std::int32_t status_changed = 0;

namespace {

// Member pointers in the word order of TNA_FLAGS_WORDS, so FLAGS(k) reaches the k-th member.
constexpr std::int32_t FlagsRecord::*kFlagsMembers[] = {
#define TNA_FLAGS_MEMBER(word, name) &FlagsRecord::name,
    TNA_FLAGS_WORDS(TNA_FLAGS_MEMBER)
#undef TNA_FLAGS_MEMBER
};
static_assert(std::size(kFlagsMembers) == kFlagsWords);

FixedText<kModelNameLength>& model_name() {
  static FixedText<kModelNameLength> name;
  return name;
}

}  // namespace

std::int32_t& FlagsRecord::operator()(int word) {
  if (word < 1 || word > kFlagsWords) ERROR("FLAGS");
  return this->*kFlagsMembers[word - 1];
}

std::int32_t FlagsRecord::operator()(int word) const {
  if (word < 1 || word > kFlagsWords) ERROR("FLAGS");
  return this->*kFlagsMembers[word - 1];
}

std::int32_t& SprsizRecord::operator()(int k) {
  if (k < 1 || k > 5) ERROR("SPRSIZ");
  return words[k - 1];
}

std::int32_t SprsizRecord::operator()(int k) const {
  if (k < 1 || k > 5) ERROR("SPRSIZ");
  return words[k - 1];
}

void SprnodTable::resize(std::int64_t slots, std::int64_t kinds) {
  slots_ = slots > 0 ? slots : 0;
  kinds_ = kinds > 0 ? kinds : 0;
  // The product slots * kinds may reach but not exceed 2^31: with 4 kinds, 536870912 slots pass
  // and 536870913 end in ERROR.
  if (slots_ > 0 && kinds_ > 0 && slots_ > (std::int64_t{1} << 31) / kinds_) ERROR("SPRNOD");
  names_.allocate(slots_ * kinds_, kEntityNameLength);
}

TextRef SprnodTable::operator()(std::int64_t item, std::int64_t kind) const {
  if (item < 1 || item > slots_ || kind < 1 || kind > kinds_) ERROR("SPRNOD");
  // Names are stored kind by kind: with 10 slots, item 3 of kind 2 is element 13.
  return names_((kind - 1) * slots_ + item);
}

void SprnodTable::clear() {
  names_.release();
  slots_ = 0;
  kinds_ = 0;
}

void gfl_setmodelname(std::string_view name) { model_name().assign(name); }
void SVMNAM(std::string_view name) { gfl_setmodelname(name); }
std::string_view gfl_getmodelname() { return model_name().view(); }
std::string_view gfl_gettruncatedmodelname() { return model_name().view().substr(0, 8); }

void STSOLT(std::string_view value) { gcc_setsoltyp(value); }

void flags_reset_for_tests() {
  FLAGS = FlagsRecord{};
  SPRSIZ = SprsizRecord{};
  SPRNOD.clear();
  status_changed = 0;
  model_name().assign("");
}

}  // namespace tna
