// The TMD results-file writer: 100 file slots (1 to 99 for the user-callable
// output routine, one per base name; 100 for the parameter-case output), the
// creation of a file and of its datasets, the conductor rows, the time-slice
// append and the close.
//
// The writer takes its inputs from the writer input record (tmd_variables.hpp)
// and returns HDF5 statuses: 0 success, negative the status of the first
// failing HDF5 call.
//
// The selection a file is made for (selected nodes, node entities, conductor
// kinds, wanted blocks, constant range) is captured when its datasets are
// created; every slice is written for that selection, so that a later call
// with another selection can never place a value outside a buffer or a
// dataset's extent (it is warned about once per file).
//
// Every handle a slot holds is closed by tmdclosefile; at the end of the run
// tmd_close_all() closes every file still open, before the HDF5 library is
// closed.
//
// A file is written so that a run killed at any moment leaves it readable
// with every slice written before (docs/results-file.md, "A run that is
// stopped or killed"): through the ordered driver (tmd_file_driver.hpp),
// its slices' chunks unfiltered, written whole and in place (TmdBand), a
// slice's time after its values; it is compressed when closed, and on the
// way when its unfiltered chunks grow large (tmd_compress.cpp).
#pragma once

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/hdf5_handles.hpp"

namespace tna {

inline constexpr std::int32_t kTmdSlots = 100;
inline constexpr hsize_t kTmdChunkCacheBytes = 134217728;  // 128 MiB
inline constexpr hsize_t kTmdSliceChunk = 10;
inline constexpr hsize_t kTmdRowChunk = 1000;
// A file being written is compressed on the way (closed, compressed, opened
// again, at the end of a band of slices) once its unfiltered chunks hold this
// many bytes and more than its compressed part: it then never takes much more
// room than twice its compressed size and this.
inline constexpr std::uint64_t kTmdCompressUnfilteredBytes = std::uint64_t{64} << 20;
// A file is compressed through a copy beside the file its name leads to,
// named as that file with this added (io::copy_beside), and renamed over it.
inline constexpr std::string_view kTmdCopySuffix = ".compressing";

// Conductor kinds in the order of the type flags.
enum TmdConductorKind : int { kTmdGL = 0, kTmdGR = 1, kTmdGF = 2, kTmdGV = 3, kTmdM = 4, kTmdGP = 5 };

// The selection a file's datasets were made for.
struct TmdSelection {
  std::vector<std::int32_t> selectednodes;  // the numselectednodes entries in use
  std::int32_t numberofthermalnodes = 0;
  std::int32_t numberoffluidnodes = 0;
  std::vector<std::int32_t> nodeattributeflags;
  std::vector<std::int32_t> conductortypeflags = std::vector<std::int32_t>(6, 0);
  std::int32_t wantnodes = 0;
  std::int32_t wantconductors = 0;
  std::int32_t wantconstants = 0;
  std::int32_t numuserreal = 0;
  std::int32_t numuserint = 0;
  std::int32_t numuserchar = 0;
  std::int32_t firstsubmodel = 0;
  std::int32_t lastsubmodel = 0;
  std::int32_t numuserconstreal = 0;
  std::int32_t numuserconstint = 0;
  std::int32_t numuserconstchar = 0;
  bool operator==(const TmdSelection&) const = default;
};

// The band of slices that a time-extendible dataset's next slices go to: its
// chunks of the slices from the last multiple of kTmdSliceChunk on, kept
// whole in memory and written whole, unfiltered, at every slice (see
// tmdwritedata).
struct TmdBand {
  hid_t dataset = -1;  // the slot's handle of the dataset (not owned)
  h5::Handle file_type;
  std::size_t element_bytes = 0;
  hsize_t rows = 1;     // items of a slice (nodes, conductors, constants; 1 for "times")
  hsize_t columns = 1;  // attributes of an item
  hsize_t chunk_rows = 1;
  int rank = 1;
  std::vector<std::vector<unsigned char>> chunks;  // one per chunk of rows
  bool fresh = true;                               // made, not yet written through
};

// Conductor row: (reference of the listing node, reference of the other node,
// parallel number, submodel of the conductor).
using TmdConductorRow = std::array<std::int32_t, 4>;

struct TmdSlot {
  h5::Handle fileid;
  h5::Handle analysisset1id;
  h5::Handle datagroup1id;
  h5::Handle timesdatasetid;
  h5::Handle thermalnodesrealdatasetid, thermalnodesstringdatasetid, thermalnodesintegerdatasetid;
  h5::Handle fluidnodesrealdatasetid, fluidnodesstringdatasetid, fluidnodesintegerdatasetid;
  std::array<h5::Handle, 6> conductordatasetids;  // GL GR GF GV M GP
  h5::Handle userconstantsrealdatasetid, userconstantsintdatasetid, userconstantschardatasetid;
  h5::Handle mcontrolconstantsrealdatasetid, mcontrolconstantsintdatasetid, mcontrolconstantschardatasetid;
  std::int32_t numselectedthermalnodes = 0;
  std::int32_t numselectedfluidnodes = 0;
  std::int32_t numrealthermalattributes = 0, numstringthermalattributes = 0, numintegerthermalattributes = 0;
  std::int32_t numrealfluidattributes = 0, numstringfluidattributes = 0, numintegerfluidattributes = 0;
  std::int32_t countgl = 0, countgr = 0, countgf = 0, countgv = 0, countm_gp = 0;
  std::vector<TmdBand> bands;          // of the datasets written so far
  std::int64_t slices = 0;             // slices written whole
  std::uint64_t unfiltered_bytes = 0;  // of the chunks made since the file was compressed
  std::uint64_t compressed_bytes = 0;  // the file's size when it was compressed
  bool compression_failed = false;
  TmdSelection selection;  // captured by tmdcreatedatasets
  bool selection_captured = false;
  bool selection_warned = false;  // the warning on a differing selection was given
  std::string file_name;          // as created
  bool failed = false;            // an operation on the file failed (its caller reported it)
};

// The slot (1..100); a free empty slot for any other number.
const TmdSlot& tmd_slot(std::int32_t slot);

// Creates the file (replacing an existing one) with its groups and the real
// attributes of "AnalysisSet1"; the name's trailing blanks are not part of it.
void tmdcreatefile(std::string_view file_name, std::int32_t slot, std::int32_t& status);
// Writes the string attributes and the once-only datasets and creates the
// time-extendible datasets of the slot in the writer input record.
void tmdcreatedatasets(std::int32_t& status);
// Closes every handle of the slot and frees it; status := H5Fclose's status.
// A free slot is left alone (status untouched). A file closed whole is then
// compressed (a file that cannot be is left as it is, with a warning).
void tmdclosefile(std::int32_t slot, std::int32_t& status);
// Appends one time slice to the slot's file in the writer input record: the
// values to every data dataset, a flush, the time, a flush; at the end of a
// band a file whose unfiltered chunks grew large is compressed and opened
// again.
void tmdwritedata(std::int32_t& status);

// Conductor rows of the record's selection into the module row buffers and
// the slot's counts (called by tmdcreatedatasets).
void GetConductorInfo(std::int32_t& status);
// The module's conductor row buffers (GL GR GF GV M_GP), for tests.
const std::vector<TmdConductorRow>& tmd_conductor_rows(int kind_index);

// The system's reason for the failure of the last of the operations above
// ("no space left on device"), as the HDF5 library reported it; empty when it
// named none.
std::string tmd_failure_reason();

// Closes the files of every slot still open; for the end of the run, before
// the HDF5 library is closed. A file that cannot be completed, and was not
// already reported, is a failure message naming it and the reason, and the run
// then ends with exit status 1.
void tmd_close_all();
// Notes that an operation on the file of the slot failed (its caller reports
// it): the slot's file is not reported again at the close. (The library's
// own failure is noted where it happens, h5::call_failed, and the run's
// close-down then leaves the library open.)
void tmd_note_file_failure(std::int32_t slot_number);
// Closes every slot and clears the module state, for tests.
void tmd_reset_for_tests();
// The unfiltered bytes at which a file is compressed on the way
// (kTmdCompressUnfilteredBytes until tmd_reset_for_tests), for tests.
void tmd_set_compression_threshold_for_tests(std::uint64_t bytes);

}  // namespace tna
