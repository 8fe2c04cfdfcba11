// Per-list loaders of a submodel block of the model data file and the three
// stage routines that call them (lists 1-44, 45-200, 201-244).
//
// Every loader stores the values of submodel m behind those of the submodels
// before it: the offset of each kind is the matching word of column m of the
// model directory, and the loader sets that word of column m + 1. Capacities
// are the FLAGS counts of the receiving arrays. A loader returns 0 or a
// status: 1 a list's id, type or count breaks its rule; 2 a read would pass
// the receiving array's capacity; others as each loader's comment says. A failing
// stage writes its literal label at the start of the stage label. Before a
// failure is returned a severity-3 message names the file, the submodel, the
// list and the values at fault; the loading sequence then reports the stage.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frame/files.hpp"
#include "runtime/array.hpp"
#include "runtime/text.hpp"
#include "store/mdb_records.hpp"

namespace tna {

inline constexpr std::int32_t kBlockTableRows = 3;
inline constexpr std::int32_t kBlockTableColumns = 43;
inline constexpr std::int32_t kIdRecordPairWords = 2 * 38;
inline constexpr std::int32_t kIdRecordWords = kBlockTableRows * kBlockTableColumns + kIdRecordPairWords;  // 205
inline constexpr std::int32_t kStageLabelLength = 256;
inline constexpr std::int32_t kArrayOffsetWords = 8;

// Words of the eleven-word header of the integer dynamic core during loading.
enum CoreHeaderWord : std::int32_t {
  kCoreTable1Start = 1,
  kCoreTable1Length = 2,
  kCoreTable2Start = 3,
  kCoreTable2Length = 4,
  kCoreTable3Start = 5,
  kCoreTable3Length = 6,
  kCoreIdArea = 7,
  kCoreNodeCopy = 8,
  kCoreQueueStart = 9,
  kCoreQueueLength = 10,
  kCoreWorkArea = 11,
};
inline constexpr std::int32_t kCoreHeaderWords = 11;

// What loading keeps while it runs.
struct LoadState {
  int unit = kUnitModelData;
  std::int32_t m = 0;                                                            // current submodel
  FixedText<24> name;                                                            // its name, for the reports
  FixedText<kStageLabelLength> label;                                            // stage label
  std::array<std::int32_t, kBlockTableRows * kBlockTableColumns> block_table{};  // 3 x 43, from list 66
  std::array<std::int32_t, 3> fluid_link_counts{};                               // words 70-72 of list 66
  std::array<std::int32_t, kArrayOffsetWords> array_offsets{};                   // words 1-8 at [0..7]
  std::int32_t thermal_store_length = 0;                                         // chained thermal store words in use
  std::int32_t fluid_store_length = 0;                                           // fluid store words in use
  std::array<std::int32_t, 3> pair_words{};  // linear, radiative, fluidic node-pair words
  ListDirectory lists;                       // of the current submodel

  // Counts of the current submodel kept between its loaders.
  bool has_nodes = false;                  // list 1 present
  std::int32_t n = 0;                      // thermal nodes (list 1)
  std::array<std::int32_t, 4> own{};       // own GL, GR, GF, GV (lists 14-17)
  std::int32_t nGL = 0, nGR = 0, nGF = 0;  // inter-model conductors (lists 22-24)
  std::int32_t node_copy_words = 0;        // words read from list 35
  std::int32_t mass_flow_link_words = 0;   // words read from list 224

  Mat<std::int32_t> block_table_mat() { return {block_table.data(), kBlockTableRows, kBlockTableColumns}; }
  // Writes the label at the start of the stage label and returns the status.
  std::int32_t fail(std::string_view stage_label, std::int32_t status) {
    text_assign(label.ref(), stage_label);
    return status;
  }
};

// The integer dynamic core as the loader sees it (LenDynamicCore words).
Vec<std::int32_t> loader_core();

// ---- stage routines ----
std::int32_t LOADC1(LoadState& s);  // lists 1-44
std::int32_t LOADC2(LoadState& s);  // lists 45-200
std::int32_t LOADC3(LoadState& s);  // lists 201-244

// ---- loaders ----
std::int32_t LOADE(LoadState& s);   // 1-13 thermal nodes
std::int32_t LOADF(LoadState& s);   // 14-21 conductor values and activity letters
std::int32_t LOADG(LoadState& s);   // 22-24 inter-model conductor values
std::int32_t LOADH(LoadState& s);   // 26-28 inter-model activity letters
std::int32_t LOADI(LoadState& s);   // 30-32 inter-model node pairs (status 7: core too small, fatal)
std::int32_t LOADJ(LoadState& s);   // 34 view-factor node pairs
std::int32_t LOADL(LoadState& s);   // 45-51 user constants
std::int32_t LOADM(LoadState& s);   // 52-65 user arrays
std::int32_t LOADP(LoadState& s);   // 66 identification record
std::int32_t LOADQ(LoadState& s);   // 68 control constants
std::int32_t LOADEM(LoadState& s);  // 69-71 conductor node pairs
std::int32_t LOADEN(LoadState& s);  // 72-74 incident fluxes
std::int32_t LoadThermalNodeCoordinates(LoadState& s);  // 96-98
std::int32_t LOADNA(LoadState& s);                      // 107-108 node aliases
std::int32_t LOADEF(LoadState& s);                      // 201-218 fluid nodes
std::int32_t LOADFF(LoadState& s);                      // 219-223 mass-flow links
std::int32_t LOADGF(LoadState& s);                      // 224-228 inter-model mass-flow links
std::int32_t LOADFN(LoadState& s);                      // 231-239 fluid node entities, skip 240-244

// Why SAPTUP refused an entry: the pointer position of the array, whether the
// pointer itself (else the entry it names) is at fault, and a text naming the
// word and its value.
struct SaptupFault {
  std::int64_t pointer_position = 0;
  bool pointer = false;
  std::string text;
};

// Makes the information entries of the submodel's arrays (pointer positions
// first + 1 .. last) absolute with the array offsets record. Every entry is
// checked first on both sides: a pointer that names no entry of the
// submodel, an entry whose words run past the submodel's information words,
// an unknown type, a size, count, dimension or number of dimensions below 0,
// or a non-empty array whose first value position is below 1 or whose values
// run past what the submodel's lists provide give status 3 (and the fault).
void SAPTUP(std::array<std::int32_t, kArrayOffsetWords>& offsets, std::int32_t first, std::int32_t last,
            std::int32_t& status, SaptupFault* fault = nullptr);

// A real from the model data file as a 32-bit integer: the undefined value when
// its low-order word holds it, else truncated toward zero. ok is false (and the
// result the undefined value) for NaN and values outside the 32-bit range.
std::int32_t real_to_int32(double value, bool& ok);

}  // namespace tna
