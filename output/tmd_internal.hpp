// Internals shared by the parts of the TMD writer: mutable slot access, the
// HDF5 helpers and the conductor walk.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/tmd_file.hpp"
#include "output/tmd_variables.hpp"

namespace tna::tmd_detail {

// Ends the enclosing status-returning routine at the first failing HDF5 call.
#define TMD_TRY(expr)                                                                                                  \
  do {                                                                                                                 \
    const herr_t tmd_s_ = (expr);                                                                                      \
    if (tmd_s_ < 0) return tmd_s_;                                                                                     \
  } while (0)

// Status of a call that returns an identifier: -1 for a failure.
inline herr_t id_status(hid_t id) { return id < 0 ? -1 : 0; }

TmdSlot& slot_mut(std::int32_t slot);
bool valid_slot(std::int32_t slot);

// Fixed-length space-padded ASCII string type of n characters.
h5::Handle string_type(std::size_t n);

// The selection of the writer input record as the writer keeps it.
TmdSelection selection_of(const TmvThermalModelVariables& r);

// One conductor taken by the walk: kind (kTmdGL, kTmdGR, kTmdGF, or kTmdM for
// a mass-flow link), the row and the conductor or link number as stored
// (a fluidic number may be negative).
struct ConductorHit {
  int kind = 0;
  TmdConductorRow row{};
  std::int32_t number = 0;
};

// Walks the conductor stores of the selected nodes in the order of the
// selected-node list and calls take for every conductor that joins two
// selected nodes, each once. num_selected_thermal is the slot's count of
// selected thermal nodes (0 when nodes are not wanted). Stops the run on a
// selected-node entry outside the model.
void walk_conductors(const TmdSelection& sel, std::int32_t num_selected_thermal,
                     const std::function<void(const ConductorHit&)>& take);

// The module's conductor row buffers (GL GR GF GV M_GP).
std::vector<TmdConductorRow>& conductor_rows_mut(int kind_index);

// Built-in real node entities of each node kind: entity code and attribute
// name, in the order of the attribute-name datasets.
struct NamedCode {
  std::int32_t code;
  const char* name;
};
extern const std::vector<NamedCode> kThermalRealCodes;
extern const std::vector<NamedCode> kFluidRealCodes;

// Attribute names of a node kind (fluid or thermal) for a value kind: 1 real,
// 2 string, 3 integer; user entities named from the record's name table.
std::vector<std::string> attribute_names(const TmdSelection& sel, const TmvThermalModelVariables& r, bool fluid,
                                         int kind);

// Makes the closed file `name`, whose time-extendible datasets hold their
// chunks unfiltered, a file with every chunk through its dataset's filter:
// a copy made beside the file (in the folder of the file the name leads to,
// named as that file with ".compressing" added, the file's name cut first
// where it would be too long) and renamed over it. On a
// failure the copy is removed, the file stays as it was (whole, only
// larger) and `reason` says why.
herr_t compress_closed_file(const std::string& name, std::string& reason);

// The file access properties of the writer: the chunk cache, no lock of the
// library's own, the ordered driver.
herr_t writer_access(h5::Handle& fapl);
// File access with the writers' chunk cache (kTmdChunkCacheBytes) and
// without the library's file lock; writer_access adds the ordered driver.
herr_t cached_access(h5::Handle& fapl);

// Whether the file of the slot is due to be compressed on the way (see
// kTmdCompressUnfilteredBytes), and its compression: the file closed,
// compressed (a failure is warned of once and the file written on as it
// is) and opened again with the slot's handles.
bool compression_due(const TmdSlot& slot);
herr_t compress_open_file(TmdSlot& slot);

// Activity code of an activity letter: 1.0 for "A", -2.0 otherwise.
inline double activity_code(char letter) { return letter == 'A' ? 1.0 : -2.0; }

}  // namespace tna::tmd_detail
