// The model-size record FLAGS, the model name, the user-defined node entity
// records SPRSIZ/SPRNOD and the solution-state flags.
//
// FLAGS is written by the model's entry program before anything else runs and
// is written raw to the state file, so its layout is fixed: 41 signed 32-bit
// words, word k at byte offset 4 (k - 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna {

// X(word, name): the 41 words in storage order; reserved words are named ReservedNN.
#define TNA_FLAGS_WORDS(X)                                                                                             \
  X(1, NumThermalNodes)                                                                                                \
  X(2, NumLinearConds)                                                                                                 \
  X(3, NumFluidicConds)                                                                                                \
  X(4, NumRadiativeConds)                                                                                              \
  X(5, NumVFacConds)                                                                                                   \
  X(6, NumRealUserConstants)                                                                                           \
  X(7, NumIntegerUserConstants)                                                                                        \
  X(8, NumCharUserElements)                                                                                            \
  X(9, NumCharUserConstants)                                                                                           \
  X(10, NumCCLocalReal)                                                                                                \
  X(11, NumCCLocalInt)                                                                                                 \
  X(12, NumCCLocalChar)                                                                                                \
  X(13, NumCCGlobalReal)                                                                                               \
  X(14, NumCCGlobalInt)                                                                                                \
  X(15, NumCCGlobalChar)                                                                                               \
  X(16, NumAllUserConstants)                                                                                           \
  X(17, NumAllControlConstants)                                                                                        \
  X(18, LenArrayInfoList)                                                                                              \
  X(19, NumAllArrays)                                                                                                  \
  X(20, NumRealArrayElements)                                                                                          \
  X(21, NumIntegerArrayElements)                                                                                       \
  X(22, NumCharArrayElements)                                                                                          \
  X(23, Reserved23)                                                                                                    \
  X(24, LenPCSThermalOld)                                                                                              \
  X(25, LenNodeCopyList)                                                                                               \
  X(26, NumSubmodels)                                                                                                  \
  X(27, LenCharValue)                                                                                                  \
  X(28, LenDynamicCore)                                                                                                \
  X(29, NextFreeRealCore)                                                                                              \
  X(30, Reserved30)                                                                                                    \
  X(31, Reserved31)                                                                                                    \
  X(32, NumFluidNodes)                                                                                                 \
  X(33, NumMassFlowLinks)                                                                                              \
  X(34, Reserved34)                                                                                                    \
  X(35, LenPCSFluid)                                                                                                   \
  X(36, NextFreeIntCore)                                                                                               \
  X(37, Reserved37)                                                                                                    \
  X(38, Reserved38)                                                                                                    \
  X(39, Reserved39)                                                                                                    \
  X(40, NumNodeAliases)                                                                                                \
  X(41, Reserved41)

inline constexpr int kFlagsWords = 41;

struct FlagsRecord {
#define TNA_FLAGS_FIELD(word, name) std::int32_t name = 0;
  TNA_FLAGS_WORDS(TNA_FLAGS_FIELD)
#undef TNA_FLAGS_FIELD

  // Word k (1..41) by number; a number outside that range is an unrecoverable error.
  std::int32_t& operator()(int word);
  std::int32_t operator()(int word) const;
};

static_assert(std::is_standard_layout_v<FlagsRecord>);
static_assert(sizeof(FlagsRecord) == kFlagsWords * sizeof(std::int32_t));
#define TNA_FLAGS_OFFSET(word, name) static_assert(offsetof(FlagsRecord, name) == ((word)-1) * sizeof(std::int32_t));
TNA_FLAGS_WORDS(TNA_FLAGS_OFFSET)
#undef TNA_FLAGS_OFFSET

extern FlagsRecord FLAGS;

// ---- getters of the stored words ----
inline std::int32_t gfl_getnumthermalnodes() { return FLAGS.NumThermalNodes; }
inline std::int32_t gfl_getnumlinearconds() { return FLAGS.NumLinearConds; }
inline std::int32_t gfl_getnumfluidicconds() { return FLAGS.NumFluidicConds; }
inline std::int32_t gfl_getnumradiativeconds() { return FLAGS.NumRadiativeConds; }
inline std::int32_t gfl_getnumvfacconds() { return FLAGS.NumVFacConds; }
inline std::int32_t gfl_getnumrealuserconstants() { return FLAGS.NumRealUserConstants; }
inline std::int32_t gfl_getnumintegeruserconstants() { return FLAGS.NumIntegerUserConstants; }
inline std::int32_t gfl_getnumcharuserelements() { return FLAGS.NumCharUserElements; }
inline std::int32_t gfl_getnumcharuserconstants() { return FLAGS.NumCharUserConstants; }
inline std::int32_t gfl_getnumcclocalreal() { return FLAGS.NumCCLocalReal; }
inline std::int32_t gfl_getnumcclocalint() { return FLAGS.NumCCLocalInt; }
inline std::int32_t gfl_getnumccglobalreal() { return FLAGS.NumCCGlobalReal; }
inline std::int32_t gfl_getnumccglobalint() { return FLAGS.NumCCGlobalInt; }
inline std::int32_t gfl_getnumalluserconstants() { return FLAGS.NumAllUserConstants; }
inline std::int32_t gfl_getnumallcontrolconstants() { return FLAGS.NumAllControlConstants; }
inline std::int32_t gfl_getlenarrayinfolist() { return FLAGS.LenArrayInfoList; }
inline std::int32_t gfl_getnumallarrays() { return FLAGS.NumAllArrays; }
inline std::int32_t gfl_getnumrealarrayelements() { return FLAGS.NumRealArrayElements; }
inline std::int32_t gfl_getnumintegerarrayelements() { return FLAGS.NumIntegerArrayElements; }
inline std::int32_t gfl_getnumchararrayelements() { return FLAGS.NumCharArrayElements; }
inline std::int32_t gfl_getlenpcsthermalold() { return FLAGS.LenPCSThermalOld; }
inline std::int32_t gfl_getnumsubmodels() { return FLAGS.NumSubmodels; }
inline std::int32_t gfl_getlendynamiccore() { return FLAGS.LenDynamicCore; }
inline std::int32_t gfl_getnumfluidnodes() { return FLAGS.NumFluidNodes; }
inline std::int32_t gfl_getnummassflowlinks() { return FLAGS.NumMassFlowLinks; }
inline std::int32_t gfl_getlenpcsfluid() { return FLAGS.LenPCSFluid; }
inline std::int32_t gfl_getnumnodealiases() { return FLAGS.NumNodeAliases; }

// ---- computed values ----
// Length of the compact thermal conductor store: 4 x (linear + fluidic + radiative
// conductors), formed in 64 bits so that it cannot wrap.
inline std::int64_t gfl_getlenpcsthermal() {
  return 4 * (static_cast<std::int64_t>(FLAGS.NumLinearConds) + FLAGS.NumFluidicConds + FLAGS.NumRadiativeConds);
}
// Number of nodal entity codes (a constant).
inline std::int32_t gfl_getnumnodalentities() { return 41; }

// ---- setters (the run driver adds the analysis-case array counts) ----
inline void gfl_setnumrealarrayelements(std::int32_t n) { FLAGS.NumRealArrayElements = n; }
inline void gfl_setnumintegerarrayelements(std::int32_t n) { FLAGS.NumIntegerArrayElements = n; }

// ---- model name (24 characters, blank-padded or cut) ----
inline constexpr std::size_t kModelNameLength = 24;
void gfl_setmodelname(std::string_view name);
void SVMNAM(std::string_view name);
std::string_view gfl_getmodelname();           // all 24 characters
std::string_view gfl_gettruncatedmodelname();  // the first 8 characters, blanks kept

// ---- user-defined node entities ----
// SPRSIZ: (1) name slots per kind, the leading dimension of SPRNOD; (2) number of
// kinds (3); (3), (4), (5) numbers of character, integer and real entities.
struct SprsizRecord {
  std::int32_t words[5] = {0, 0, 0, 0, 0};
  std::int32_t& operator()(int k);
  std::int32_t operator()(int k) const;
};
static_assert(sizeof(SprsizRecord) == 5 * sizeof(std::int32_t));
extern SprsizRecord SPRSIZ;

// SPRNOD(item, kind): 18-character entity names, kind 1 real, 2 integer, 3 character;
// item runs over the SPRSIZ(1) name slots. Column-major like every 2-D record.
inline constexpr std::int64_t kEntityNameLength = 18;
class SprnodTable {
 public:
  // Sizes the table (all names blank). Counts below 1 give an empty table.
  void resize(std::int64_t slots, std::int64_t kinds);
  TextRef operator()(std::int64_t item, std::int64_t kind) const;
  std::int64_t slots() const { return slots_; }
  std::int64_t kinds() const { return kinds_; }
  TextVec names() const { return names_.vec(); }  // slots x kinds names, column by column
  void clear();

 private:
  TextArray names_;
  std::int64_t slots_ = 0;
  std::int64_t kinds_ = 0;
};
extern SprnodTable SPRNOD;

// ---- solution-state flags ----
// Raised by the heater manager after it changed node statuses; read and cleared
// by the thermal solution cores.
extern std::int32_t status_changed;
inline void stat_setstatst(std::int32_t value) { status_changed = value; }
inline std::int32_t stat_getstatst() { return status_changed; }

// SOLTYP := value, blank-padded or cut to its 7 characters.
void STSOLT(std::string_view value);

// Zeroes FLAGS, SPRSIZ and status_changed, blanks the model name, empties SPRNOD.
void flags_reset_for_tests();

}  // namespace tna
