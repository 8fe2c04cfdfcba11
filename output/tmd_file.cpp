// TMD file slots, file creation, the layout of the once-only and the
// time-extendible datasets, and the close.
#include "output/tmd_file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "frame/control_constants.hpp"
#include "frame/files.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/strings.hpp"
#include "output/print_page.hpp"
#include "output/tmd_file_driver.hpp"
#include "output/tmd_internal.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"
#include "store/model_directory.hpp"

namespace tna {

namespace tmd_detail {

namespace {
// The slot table is a function-local static, so it is built on first use no matter which file's
// code asks first. Slot numbers 1..kTmdSlots index it directly, which is why it holds one entry
// more than there are slots.
std::array<TmdSlot, kTmdSlots + 1>& slots() {
  static std::array<TmdSlot, kTmdSlots + 1> all;  // entry 0: the free slot handed out for bad numbers
  return all;
}
}  // namespace

// Slot numbers are 1-based. Zero, negatives and anything above kTmdSlots are rejected.
bool valid_slot(std::int32_t slot) { return slot >= 1 && slot <= kTmdSlots; }

// An invalid number gets entry 0, reset to a blank TmdSlot on every such call. Whatever a caller
// writes through it is lost at the next bad lookup and never reaches a real slot. For example,
// slot_mut(0) and slot_mut(kTmdSlots + 1) both return the same freshly blanked entry.
TmdSlot& slot_mut(std::int32_t slot) {
  auto& all = slots();
  if (!valid_slot(slot)) {
    all[0] = TmdSlot{};
    return all[0];
  }
  return all[static_cast<std::size_t>(slot)];
}

// Builds a fixed-length, blank-padded ASCII string type of n characters from the one-character
// Fortran string type. If any property cannot be set, the handle is emptied, so the caller's
// id_status check sees the failure rather than a half-configured type.
h5::Handle string_type(std::size_t n) {
  h5::Handle type(H5Tcopy(H5T_FORTRAN_S1), H5Tclose);
  if (!type.ok()) return type;
  if (H5Tset_size(type.get(), n) < 0 || H5Tset_strpad(type.get(), H5T_STR_SPACEPAD) < 0 ||
      H5Tset_cset(type.get(), H5T_CSET_ASCII) < 0)
    type.reset();
  return type;
}

// Takes a snapshot of the record's output selection into the slot, so later slices are laid out
// against what was chosen when the datasets were made.
TmdSelection selection_of(const TmvThermalModelVariables& r) {
  TmdSelection s;
  // The node count is clamped to what the list really holds. A count of 10 over 8 entries copies
  // 8, and a negative count copies none.
  const auto n = static_cast<std::size_t>(
      std::clamp<std::int64_t>(r.numselectednodes, 0, static_cast<std::int64_t>(r.selectednodes.size())));
  // The node list is kept only when nodes or conductors are wanted; otherwise the snapshot's list
  // stays empty.
  if (r.wantnodesflag != 0 || r.wantconductorsflag != 0)
    s.selectednodes.assign(r.selectednodes.begin(), r.selectednodes.begin() + static_cast<std::ptrdiff_t>(n));
  s.numberofthermalnodes = r.numberofthermalnodes;
  s.numberoffluidnodes = r.numberoffluidnodes;
  s.nodeattributeflags = r.nodeattributeflags;
  s.conductortypeflags = r.conductortypeflags;
  // Padded or cut to exactly six type flags, so indexing by conductor type 0..5 in
  // conductors_create stays in range. Missing flags read as not selected.
  s.conductortypeflags.resize(6, 0);
  s.wantnodes = r.wantnodesflag != 0 ? 1 : 0;
  s.wantconductors = r.wantconductorsflag != 0 ? 1 : 0;
  s.wantconstants = r.wantconstantsflag != 0 ? 1 : 0;
  s.numuserreal = r.numuserreal;
  s.numuserint = r.numuserint;
  s.numuserchar = r.numuserchar;
  // The submodel range and user-constant counts are copied only when constants are wanted.
  // Otherwise they keep TmdSelection's defaults.
  if (s.wantconstants != 0) {
    s.firstsubmodel = r.tmv_selectedsubmodelfirstid;
    s.lastsubmodel = r.tmv_selectedsubmodellastid;
    s.numuserconstreal = r.tmv_numselecteduserconstantsreal;
    s.numuserconstint = r.tmv_numselecteduserconstantsint;
    s.numuserconstchar = r.tmv_numselecteduserconstantschar;
  }
  return s;
}

}  // namespace tmd_detail

using namespace tmd_detail;

// A read-only view of a slot. An invalid number yields the blank scratch entry, never a real slot.
const TmdSlot& tmd_slot(std::int32_t slot) { return slot_mut(slot); }

namespace {

// The conductor data datasets, by type: GL, GR, GF, GV, M, GP.
constexpr const char* kConductorDataNames[6] = {"conductorDataGL", "conductorDataGR", "conductorDataGF",
                                                "conductorDataGV", "conductorDataM",  "conductorDataGP"};

// Small datasets get a single chunk covering all their rows; larger ones are cut into chunks of
// kTmdRowChunk rows.
hsize_t row_chunk(hsize_t rows) { return std::min(rows, kTmdRowChunk); }

// Dataset-creation properties of every TMD dataset: chunked, deflate level 1,
// fill values written when chunks are allocated.
herr_t make_dcpl(int rank, const hsize_t* chunk, h5::Handle& dcpl) {
  dcpl = h5::Handle(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  TMD_TRY(id_status(dcpl.get()));
  TMD_TRY(H5Pset_chunk(dcpl.get(), rank, chunk));
  TMD_TRY(H5Pset_deflate(dcpl.get(), 1));
  TMD_TRY(H5Pset_fill_time(dcpl.get(), H5D_FILL_TIME_ALLOC));
  return 0;
}

// hsrdatasetcreate: one chunked dataset.
herr_t hsrdatasetcreate(hid_t location, const hsize_t* chunk, int rank, const hsize_t* dims, const hsize_t* maxdims,
                        const char* name, hid_t type, h5::Handle& dataset) {
  // Property and dataspace handles are local: they close on return, while the dataset handle goes
  // back through the out parameter.
  h5::Handle dcpl;
  TMD_TRY(make_dcpl(rank, chunk, dcpl));
  // With maxdims equal to dims the dataset is fixed in size. A first dimension of H5S_UNLIMITED
  // makes it extendible, which the library only allows for chunked layouts such as the one set in
  // make_dcpl.
  h5::Handle space(H5Screate_simple(rank, dims, maxdims), H5Sclose);
  TMD_TRY(id_status(space.get()));
  dataset = h5::Handle(H5Dcreate2(location, name, type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
  return id_status(dataset.get());
}

// A once-only dataset written at once from buf.
herr_t once_dataset(hid_t location, const char* name, hid_t file_type, hid_t memory_type, int rank, const hsize_t* dims,
                    const hsize_t* chunk, const void* buf) {
  h5::Handle dataset;
  // dims is passed as both current and maximum size, so the dataset can never grow. It is filled
  // in one H5Dwrite over all elements, with the library converting from memory_type to file_type,
  // e.g. native int32 to little-endian.
  TMD_TRY(hsrdatasetcreate(location, chunk, rank, dims, dims, name, file_type, dataset));
  return H5Dwrite(dataset.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf);
}

// datacreate: a time-extendible data dataset; nothing when a count is below 1.
herr_t datacreate(const char* name, hid_t type, hid_t location, std::int32_t attributes, std::int32_t items, bool rank3,
                  h5::Handle& dataset) {
  // A count below 1 creates nothing and leaves the handle as it was. The dataset is then simply
  // absent from "DataGroup1", which compress_open_file tolerates by checking each name before
  // opening it.
  if (attributes < 1 || items < 1) return 0;
  const auto a = static_cast<hsize_t>(attributes);
  const auto n = static_cast<hsize_t>(items);
  // Layout is [time][item][attribute] whenever rank3 is asked for or there are several attributes.
  // Node data always passes rank3, so a single real attribute over 5 nodes still gets dims {0, 5,
  // 1}.
  if (rank3 || attributes > 1) {
    const hsize_t dims[3] = {0, n, a}, maxdims[3] = {H5S_UNLIMITED, n, a}, chunk[3] = {kTmdSliceChunk, row_chunk(n), a};
    return hsrdatasetcreate(location, chunk, 3, dims, maxdims, name, type, dataset);
  }
  // Only single-column data with rank3 false lands here. User-constant data with 5 columns, for
  // example, gets dims {0, 5} and maxdims {UNLIMITED, 5}.
  const hsize_t dims[2] = {0, n}, maxdims[2] = {H5S_UNLIMITED, n}, chunk[2] = {kTmdSliceChunk, row_chunk(n)};
  return hsrdatasetcreate(location, chunk, 2, dims, maxdims, name, type, dataset);
}

// hsrstringattributecreate: a string attribute of one element.
herr_t string_attribute(hid_t location, std::size_t size, const char* name, std::string_view value) {
  // The attribute's type is a fixed string of size characters, so the buffer written holds the
  // value brought to that length by text_padded.
  const std::string text = text_padded(value, size);
  h5::Handle type = string_type(size);
  TMD_TRY(id_status(type.get()));
  const hsize_t one = 1;
  // A one-element simple dataspace rather than a scalar one, so readers see an array of length 1.
  h5::Handle space(H5Screate_simple(1, &one, nullptr), H5Sclose);
  TMD_TRY(id_status(space.get()));
  h5::Handle attr(H5Acreate2(location, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  TMD_TRY(id_status(attr.get()));
  return H5Awrite(attr.get(), type.get(), text.data());
}

// A dataset of blank-padded names of the given length.
herr_t names_dataset(hid_t location, const char* name, std::size_t length, const std::vector<std::string>& names) {
  // An empty list creates no dataset at all, so readers must allow the name to be missing.
  if (names.empty()) return 0;
  std::string buf;
  buf.reserve(names.size() * length);
  // Names are packed back to back with no separators, each occupying exactly length bytes to match
  // the fixed-length string type. Three names of length 32 make a 96-byte buffer.
  for (const std::string& n : names) buf += text_padded(n, length);
  h5::Handle type = string_type(length);
  TMD_TRY(id_status(type.get()));
  const hsize_t dims[1] = {names.size()};
  // dims doubles as the chunk size, so the whole list is stored as one chunk.
  return once_dataset(location, name, type.get(), type.get(), 1, dims, dims, buf.data());
}

// Node rows (user node number, submodel number), [n][2].
herr_t node_rows_dataset(hid_t location, const char* name, const std::vector<std::int32_t>& rows) {
  // rows holds flat pairs (user node number, submodel number). Six values make 3 rows, and an odd
  // trailing value would not be written.
  const hsize_t n = rows.size() / 2;
  const hsize_t dims[2] = {n, 2}, chunk[2] = {row_chunk(n), 2};
  return once_dataset(location, name, H5T_STD_I32LE, H5T_NATIVE_INT32, 2, dims, chunk, rows.data());
}

// The transfer properties of a write through a one-member memory compound
// type: its conversion buffers are sized for the records written (`bytes`),
// not the library's default of a megabyte each, which it clears for every
// such write.
herr_t member_transfer(std::size_t bytes, h5::Handle& dxpl) {
  // The buffer size is at least 1 byte, so a write of zero records still gets a valid transfer
  // property list.
  dxpl = h5::Handle(H5Pcreate(H5P_DATASET_XFER), H5Pclose);
  TMD_TRY(id_status(dxpl.get()));
  return H5Pset_buffer(dxpl.get(), std::max<std::size_t>(bytes, 1), nullptr, nullptr);
}

// A compound type of one or more members laid out at the given offsets.
struct Member {
  // Byte offset of the member inside one record of the compound type.
  const char* name;
  std::size_t offset;
  hid_t type;
};
// Creates a compound type of size bytes and inserts each member in turn. The first failing
// insertion ends the build with its status.
herr_t compound_type(std::size_t size, std::initializer_list<Member> members, h5::Handle& type) {
  type = h5::Handle(H5Tcreate(H5T_COMPOUND, size), H5Tclose);
  TMD_TRY(id_status(type.get()));
  for (const Member& m : members) TMD_TRY(H5Tinsert(type.get(), m.name, m.offset, m.type));
  return 0;
}

// modelscreate: one record per submodel.
herr_t modelscreate(hid_t location, std::int32_t num_submodels) {
  // A negative submodel count is treated as none. Each file record is 2502 bytes: a 24-character
  // name at 0, a 4-byte parent at 24 and a 2474-character path at 28.
  const auto n = static_cast<std::size_t>(std::max(num_submodels, 0));
  // The name and path columns start as blanks, so any text shorter than its field is already
  // blank-padded.
  std::string names(n * 24, ' '), paths(n * 2474, ' ');
  std::vector<std::int32_t> parents(n, 0);
  // One work buffer serves both LSUBMD calls of every submodel. Only its first `length` characters
  // are taken each time.
  std::string work(static_cast<std::size_t>(kSubmdnWorkLength), ' ');
  for (std::size_t i = 0; i < n; ++i) {
    const auto m = static_cast<std::int32_t>(i + 1);
    std::int32_t length = 0, status = 0;
    // LSUBMD's text holds a separator behind its `length` significant characters.
    auto significant = [&]() {
      return std::string_view(work).substr(0, static_cast<std::size_t>(std::max(length, 0)));
    };
    // A nonzero LSUBMD status is returned as is, before any dataset is made, so the file then has
    // no "models" dataset.
    LSUBMD("SUBMODEL", m, length, work, status);
    if (status != 0) return status;
    text_assign(TextRef(names.data() + i * 24, 24), significant());
    LSUBMD("ALL", m, length, work, status);
    if (status != 0) return status;
    text_assign(TextRef(paths.data() + i * 2474, 2474), significant());
    parents[i] = GetParentModelNumber(m);
  }
  h5::Handle s24 = string_type(24), s2474 = string_type(2474);
  TMD_TRY(id_status(s24.get()));
  TMD_TRY(id_status(s2474.get()));
  h5::Handle file_type, name_type, parent_type, path_type;
  // Besides the full file record, three memory types each carry a single member. The library
  // matches members by name, so each H5Dwrite below fills one field of every record from a
  // column-shaped buffer.
  TMD_TRY(compound_type(
      2502, {{"modelName", 0, s24.get()}, {"parentId", 24, H5T_NATIVE_INT32}, {"modelPath", 28, s2474.get()}},
      file_type));
  TMD_TRY(compound_type(24, {{"modelName", 0, s24.get()}}, name_type));
  TMD_TRY(compound_type(4, {{"parentId", 0, H5T_NATIVE_INT32}}, parent_type));
  TMD_TRY(compound_type(2474, {{"modelPath", 0, s2474.get()}}, path_type));
  const hsize_t dims[1] = {n};
  h5::Handle dataset;
  // dims serves as the chunk too: the table is one fixed-size chunk of n records.
  TMD_TRY(hsrdatasetcreate(location, dims, 1, dims, dims, "models", file_type.get(), dataset));
  h5::Handle dxpl;
  // The conversion buffer is sized for all n file records, n * 2502 bytes.
  TMD_TRY(member_transfer(n * 2502, dxpl));
  // The order of the three writes does not matter: each one touches only its own member.
  TMD_TRY(H5Dwrite(dataset.get(), name_type.get(), H5S_ALL, H5S_ALL, dxpl.get(), names.data()));
  TMD_TRY(H5Dwrite(dataset.get(), parent_type.get(), H5S_ALL, H5S_ALL, dxpl.get(), parents.data()));
  return H5Dwrite(dataset.get(), path_type.get(), H5S_ALL, H5S_ALL, dxpl.get(), paths.data());
}

// hsr_compounddatasetstringintcreate: user-constant records (name, modelId).
herr_t user_constants_dataset(hid_t location, const char* name, const std::vector<std::string>& names,
                              const std::vector<std::int32_t>& models) {
  // Records are 22 bytes: an 18-character name at 0 and a 4-byte modelId at 18. models must hold
  // at least as many entries as names, because n int32 values are read from it. constants_create
  // resizes both lists to the same count.
  const std::size_t n = names.size();
  // Blank-filled first, so each name sits in its 18-byte field padded with blanks.
  std::string buf(n * 18, ' ');
  for (std::size_t i = 0; i < n; ++i) text_assign(TextRef(buf.data() + i * 18, 18), names[i]);
  h5::Handle s18 = string_type(18);
  TMD_TRY(id_status(s18.get()));
  h5::Handle file_type, name_type, model_type;
  TMD_TRY(compound_type(22, {{"name", 0, s18.get()}, {"modelId", 18, H5T_NATIVE_INT32}}, file_type));
  TMD_TRY(compound_type(18, {{"name", 0, s18.get()}}, name_type));
  TMD_TRY(compound_type(4, {{"modelId", 0, H5T_NATIVE_INT32}}, model_type));
  const hsize_t dims[1] = {n};
  h5::Handle dataset;
  TMD_TRY(hsrdatasetcreate(location, dims, 1, dims, dims, name, file_type.get(), dataset));
  h5::Handle dxpl;
  TMD_TRY(member_transfer(n * 22, dxpl));
  TMD_TRY(H5Dwrite(dataset.get(), name_type.get(), H5S_ALL, H5S_ALL, dxpl.get(), buf.data()));
  // The second write fills only modelId, leaving the names written just before untouched.
  return H5Dwrite(dataset.get(), model_type.get(), H5S_ALL, H5S_ALL, dxpl.get(), models.data());
}

// Attribute codes are 1-based positions in nodeattributeflags, and codes outside the flags are
// unselected. Code 2, for example, tests flags[1].
bool selected(const TmdSelection& sel, std::int64_t code) {
  return code >= 1 && code <= static_cast<std::int64_t>(sel.nodeattributeflags.size()) &&
         sel.nodeattributeflags[static_cast<std::size_t>(code - 1)] != 0;
}

}  // namespace

// ---- attribute name lists (shared with the slice writer) ----
namespace tmd_detail {

// Maps each fixed real attribute code of thermal nodes to its column name. List order is the order
// of names in the real-attributes dataset and of columns in the real data. Codes 1, 24, 29 and 36
// are string attributes, and user attributes start at code 42.
const std::vector<NamedCode> kThermalRealCodes = {{2, "Temperature"},
                                                  {3, "Capacitance"},
                                                  {4, "Total_Albedo_Heat_Source"},
                                                  {5, "Total_Earth_Heat_Source"},
                                                  {6, "Total_Internal_Heat_Source"},
                                                  {7, "Total_Rest_Heat_Source"},
                                                  {8, "Total_Solar_Heat_Source"},
                                                  {9, "Area"},
                                                  {10, "Solar_Absorptivity"},
                                                  {11, "Infra-Red_Emissivity"},
                                                  {12, "Incident_Albedo_Heat_Source"},
                                                  {13, "Incident_Earth_Heat_Source"},
                                                  {14, "Incident_Solar_Heat_Source"},
                                                  {25, "X_Coordinate"},
                                                  {26, "Y_Coordinate"},
                                                  {27, "Z_Coordinate"}};
// The fluid list shares some codes with the thermal one under other names (9 is Heat_Transfer_Area
// here) and adds the fluid-only codes.
const std::vector<NamedCode> kFluidRealCodes = {{2, "Temperature"},
                                                {9, "Heat_Transfer_Area"},
                                                {15, "Equivalent_Diameter"},
                                                {16, "Length"},
                                                {17, "Static_Pressure"},
                                                {18, "Specific_Enthalpy"},
                                                {19, "Wall_Surface_Roughness"},
                                                {20, "Internal_Heat_Source"},
                                                {21, "Mass_Source"},
                                                {22, "Specific_Enthalpy_Of_Mass_Source"},
                                                {23, "Temperature_Of_Mass_Source"},
                                                {25, "X_Coordinate"},
                                                {26, "Y_Coordinate"},
                                                {27, "Z_Coordinate"},
                                                {28, "Vapour_Quality"},
                                                {30, "Cross-sectional_Flow_Area"},
                                                {31, "Nodal_Volume"},
                                                {32, "Relative_Humidity"},
                                                {33, "Mass_Source_Specific_Humidity"},
                                                {34, "Node_Compliance"},
                                                {35, "Partial_Derivative_@V/@t"}};

// Attribute names of a node kind: 1 real, 2 string, 3 integer.
std::vector<std::string> attribute_names(const TmdSelection& sel, const TmvThermalModelVariables& r, bool fluid,
                                         int kind) {
  // Every kind of name starts its user attributes at code 41 + 1, in the order real, integer, then
  // string. With 2 real, 3 integer and 1 string user attribute, real users are codes 42–43,
  // integers 44–46 and the string 47. Any kind other than 1 or 2 is treated as integer.
  std::vector<std::string> names;
  const std::int64_t nr = sel.numuserreal, ni = sel.numuserint, ns = sel.numuserchar;
  if (kind == 1) {
    for (const NamedCode& c : fluid ? kFluidRealCodes : kThermalRealCodes)
      if (selected(sel, c.code)) names.emplace_back(c.name);
    // r.user_name(k, 1) supplies the name of the k-th real user attribute. Only those whose code
    // is flagged are listed.
    for (std::int64_t k = 1; k <= nr; ++k)
      if (selected(sel, 41 + k)) names.emplace_back(r.user_name(k, 1));
  } else if (kind == 2) {
    // "Type" is unconditional, so the string-attribute list, and with it the string data dataset,
    // always has at least one column.
    names.emplace_back("Type");
    if (selected(sel, 1)) names.emplace_back("Label");
    if (fluid) {
      if (selected(sel, 24)) names.emplace_back("Fluid_Type");
      if (selected(sel, 29)) names.emplace_back("Flow_Regime");
      if (selected(sel, 36)) names.emplace_back("Fluid_State_Descriptor");
    }
    for (std::int64_t k = 1; k <= ns; ++k)
      if (selected(sel, 41 + nr + ni + k)) names.emplace_back(r.user_name(k, 3));
  } else {
    // Integer user codes sit after the nr real ones.
    for (std::int64_t k = 1; k <= ni; ++k)
      if (selected(sel, 41 + nr + k)) names.emplace_back(r.user_name(k, 2));
  }
  return names;
}

}  // namespace tmd_detail

namespace {

// Why a results file was refused before the library was asked to make it.
std::string& refusal_reason() {
  // Set only by tmdcreatefile's refusals and cleared at each creation attempt. tmd_failure_reason
  // prefers it over a library system error.
  static std::string reason;
  return reason;
}

}  // namespace

namespace tmd_detail {

// Builds the file-access list used for every write.
herr_t cached_access(h5::Handle& fapl) {
  // The run's own lock keeps runs apart (runtime/run_lock.hpp); the
  // library's would only stop a run in a folder without locks.
  fapl = h5::file_access_without_library_lock();
  TMD_TRY(id_status(fapl.get()));
  int mdc_elements = 0;
  std::size_t chunk_slots = 0, chunk_bytes = 0;
  double w0 = 0.0;
  // Current cache settings are read first so the metadata-cache element count and the chunk slot
  // count are kept as they are.
  TMD_TRY(H5Pget_cache(fapl.get(), &mdc_elements, &chunk_slots, &chunk_bytes, &w0));
  // Only the chunk cache size is replaced, and the preemption weight is set to 1.0. With that
  // weight the library evicts chunks that were fully read or written before others.
  return H5Pset_cache(fapl.get(), mdc_elements, chunk_slots, kTmdChunkCacheBytes, 1.0);
}

// Used both when a file is created and when it is reopened after compression, so both opens go
// through the same cache settings and driver.
herr_t writer_access(h5::Handle& fapl) {
  TMD_TRY(cached_access(fapl));
  // Written in an order that a kill cannot spoil (tmd_file_driver.hpp).
  return tmd_use_ordered_driver(fapl.get());
}

}  // namespace tmd_detail

// A refusal reason wins. Otherwise the library's last system error number is mapped through
// io::status_reason, offset by kErrnoBase. With neither, the reason is empty.
std::string tmd_failure_reason() {
  if (!refusal_reason().empty()) return refusal_reason();
  const int error = h5::last_system_error();
  // A value of zero or less means no system error was recorded.
  return error > 0 ? io::status_reason(io::kErrnoBase + error) : std::string();
}

// Invalid numbers are ignored, so the scratch entry is never marked. A failed slot is skipped by
// compression and is not reported a second time by tmd_close_all.
void tmd_note_file_failure(std::int32_t slot_number) {
  if (valid_slot(slot_number)) slot_mut(slot_number).failed = true;
}

// status is -1 for a refusal, or the first negative library status (or -1 for an invalid slot) for
// a failure. Refusals return before the slot is touched, so a file already open in the slot stays
// open.
void tmdcreatefile(std::string_view file_name, std::int32_t slot_number, std::int32_t& status) {
  h5::QuietErrors quiet;
  // Cleared so that tmd_failure_reason reports only what this attempt caused.
  h5::clear_system_error();
  TmdSlot& slot = slot_mut(slot_number);
  // Names may arrive blank-padded; the trimmed form is what gets checked, created and remembered.
  const std::string name(text_trimmed(file_name));
  refusal_reason().clear();
  // A new attempt starts with no reason, so an earlier refusal is never reported for a later
  // library failure.
  if (const std::string input = io::run_input_behind(name); !input.empty()) {
    // Made anew, the file would lose what the run reads from it.
    refusal_reason() = "the same file as the run's input " + input + ", which the run leaves as it is";
    status = -1;
    return;
  }
  // Nor may it be another file the run has written (runtime/units.hpp), or
  // anything but a regular file.
  if (const std::string earlier = io::run_output_behind(name); !earlier.empty()) {
    refusal_reason() = "the same file as the run's output " + earlier + ", which the run leaves as it is";
    status = -1;
    return;
  }
  if (is_not_regular_file(name)) {
    refusal_reason() = "not a regular file (" + name + " is " + io::path_kind_text(name) + ")";
    status = -1;
    return;
  }
  auto run = [&]() -> herr_t {
    // An invalid slot fails here, after the checks on the name.
    if (!valid_slot(slot_number)) return -1;
    // A file still open in the slot is finished first: no handle outlives its file.
    std::int32_t close_status = 0;
    // The old file's close status is not passed on: status describes only the new file.
    tmdclosefile(slot_number, close_status);
    // Closing the old file may have left a system error, which must not be blamed on the new one.
    h5::clear_system_error();
    // A slot whose earlier creation failed had no open file, so tmdclosefile left its flags alone.
    // They are reset here.
    slot.failed = false;
    slot.file_name.clear();
    TMD_TRY(H5open());
    h5::Handle fapl;
    TMD_TRY(writer_access(fapl));
    // H5F_ACC_TRUNC replaces any existing file of that name.
    slot.fileid = h5::Handle(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
    TMD_TRY(id_status(slot.fileid.get()));
    // Recorded only once the file exists. A later creation under the same name is then refused by
    // io::run_output_behind.
    io::run_output_note(name);
    // The name is kept only after a successful create. Compression and close work from it.
    slot.file_name = name;
    slot.analysisset1id =
        h5::Handle(H5Gcreate2(slot.fileid.get(), "AnalysisSet1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    TMD_TRY(id_status(slot.analysisset1id.get()));
    h5::Handle scalar(H5Screate(H5S_SCALAR), H5Sclose);
    TMD_TRY(id_status(scalar.get()));
    // Three scalar doubles on "AnalysisSet1", stored as little-endian IEEE and converted from
    // native double on write.
    const std::pair<const char*, double> reals[3] = {
        {"PAbs", gcc_getpabs()}, {"StefanBoltzmann", gcc_getstefan()}, {"TAbs", gcc_gettabs()}};
    for (const auto& [attr_name, value] : reals) {
      h5::Handle attr(
          H5Acreate2(slot.analysisset1id.get(), attr_name, H5T_IEEE_F64LE, scalar.get(), H5P_DEFAULT, H5P_DEFAULT),
          H5Aclose);
      TMD_TRY(id_status(attr.get()));
      TMD_TRY(H5Awrite(attr.get(), H5T_NATIVE_DOUBLE, &value));
    }
    slot.datagroup1id = h5::Handle(
        H5Gcreate2(slot.analysisset1id.get(), "DataGroup1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    return id_status(slot.datagroup1id.get());
  };
  status = run();
  // Any nonzero status marks the slot failed, which holds back its compression.
  if (status != 0) tmd_note_file_failure(slot_number);
}

namespace {

// The string attributes of the file, of "AnalysisSet1" and of "DataGroup1".
herr_t string_attributes_create(const TmdSlot& slot, const TmvThermalModelVariables& r) {
  // The fields have fixed widths: 24, 5, 24, 17, 100, 20 and 8 characters.
  const hid_t root = slot.fileid.get();
  const hid_t set1 = slot.analysisset1id.get();
  const hid_t data1 = slot.datagroup1id.get();
  TMD_TRY(string_attribute(root, 24, "Description", r.thejobname.view()));
  TMD_TRY(string_attribute(root, 5, "FileVersion", "01.00"));
  TMD_TRY(string_attribute(set1, 24, "Description", r.thejobname.view()));
  TMD_TRY(string_attribute(set1, 17, "Date", r.thejobdate.view()));
  TMD_TRY(string_attribute(data1, 100, "Description", r.description.view()));
  TMD_TRY(string_attribute(data1, 20, "TELKAR_version", kProductVersion));
  return string_attribute(data1, 8, "Time", r.thejobtime.view());
}

// "times": one entry per slice.
herr_t times_create(TmdSlot& slot) {
  // Starts with no entries and unlimited length, so each slice can add one time value.
  const hsize_t dims[1] = {0}, maxdims[1] = {H5S_UNLIMITED}, chunk[1] = {kTmdSliceChunk};
  return hsrdatasetcreate(slot.datagroup1id.get(), chunk, 1, dims, maxdims, "times", H5T_IEEE_F64LE,
                          slot.timesdatasetid);
}

// The selected thermal (or fluid) nodes: their rows, the names of their real,
// string and integer attributes and a data dataset for each kind.
herr_t nodes_create(TmdSlot& slot, const TmvThermalModelVariables& r, bool fluid) {
  // Selected numbers are internal node numbers: 1..nt are thermal nodes and higher numbers are
  // fluid nodes counted from nt. With nt = 100, d = 103 is fluid node 3, giving the row
  // (gar_fluidnodenums(3), NDSSMD(103)).
  const TmdSelection& sel = slot.selection;
  const std::int32_t nt = sel.numberofthermalnodes;
  const hid_t set1 = slot.analysisset1id.get();
  const hid_t data1 = slot.datagroup1id.get();
  std::vector<std::int32_t> rows;
  for (std::int32_t d : sel.selectednodes) {
    // Thermal and fluid nodes are collected in separate calls, each keeping only its own side of
    // nt.
    if (fluid != (d > nt)) continue;
    if (!fluid && d > gar_thermalnodenums.size()) continue;
    if (fluid && d - nt > gar_fluidnodenums.size()) continue;
    // Numbers past the end of their node table were skipped just above, so every row written has a
    // user number.
    rows.push_back(fluid ? gar_fluidnodenums(d - nt) : gar_thermalnodenums(d));
    rows.push_back(NDSSMD(d));
  }
  // The count is stored in the slot even when it is zero, so the slice writer sees how many node
  // rows exist.
  const auto count = static_cast<std::int32_t>(rows.size() / 2);
  (fluid ? slot.numselectedfluidnodes : slot.numselectedthermalnodes) = count;
  // With no rows, no node datasets are made and the attribute counts stay as they were.
  if (count < 1) return 0;
  h5::Handle s24 = string_type(24);
  TMD_TRY(id_status(s24.get()));
  const char* prefix = fluid ? "fluidNodes" : "thermalNodes";
  auto named = [&](const char* suffix) { return std::string(prefix) + suffix; };
  // Rows and names go into "AnalysisSet1". The time-extendible data goes into "DataGroup1".
  TMD_TRY(node_rows_dataset(set1, prefix, rows));
  const std::vector<std::string> real = attribute_names(sel, r, fluid, 1);
  TMD_TRY(names_dataset(set1, named("RealAttributes").c_str(), 32, real));
  (fluid ? slot.numrealfluidattributes : slot.numrealthermalattributes) = static_cast<std::int32_t>(real.size());
  TMD_TRY(datacreate(named("RealData").c_str(), H5T_IEEE_F64LE, data1, static_cast<std::int32_t>(real.size()), count,
                     true, fluid ? slot.fluidnodesrealdatasetid : slot.thermalnodesrealdatasetid));
  const std::vector<std::string> strings = attribute_names(sel, r, fluid, 2);
  TMD_TRY(names_dataset(set1, named("StringAttributes").c_str(), 32, strings));
  (fluid ? slot.numstringfluidattributes : slot.numstringthermalattributes) = static_cast<std::int32_t>(strings.size());
  TMD_TRY(datacreate(named("StringData").c_str(), s24.get(), data1, static_cast<std::int32_t>(strings.size()), count,
                     true, fluid ? slot.fluidnodesstringdatasetid : slot.thermalnodesstringdatasetid));
  // Integer names and data exist only when user integer attributes are defined. Otherwise the
  // integer handles stay empty.
  if (sel.numuserint > 0) {
    const std::vector<std::string> ints = attribute_names(sel, r, fluid, 3);
    TMD_TRY(names_dataset(set1, named("IntegerAttributes").c_str(), 32, ints));
    (fluid ? slot.numintegerfluidattributes : slot.numintegerthermalattributes) =
        static_cast<std::int32_t>(ints.size());
    TMD_TRY(datacreate(named("IntegerData").c_str(), H5T_STD_I32LE, data1, static_cast<std::int32_t>(ints.size()),
                       count, true, fluid ? slot.fluidnodesintegerdatasetid : slot.thermalnodesintegerdatasetid));
  }
  return 0;
}

// The conductor rows of every selected type (M and GP share theirs), each
// released once written, and a data dataset per selected type.
herr_t conductors_create(TmdSlot& slot) {
  // Rows are written per list into "AnalysisSet1" as [n][4] int32, with data datasets in
  // "DataGroup1".
  const TmdSelection& sel = slot.selection;
  const hid_t set1 = slot.analysisset1id.get();
  const hid_t data1 = slot.datagroup1id.get();
  std::int32_t info_status = 0;
  // GetConductorInfo runs before the row lists are read. Its status is not checked here.
  GetConductorInfo(info_status);
  static constexpr const char* kRowNames[5] = {"conductorsGL", "conductorsGR", "conductorsGF", "conductorsGV",
                                               "conductorsM_GP"};
  // The flag index is the conductor type, in the order of kConductorDataNames.
  auto flag = [&](int k) { return sel.conductortypeflags[static_cast<std::size_t>(k)] != 0; };
  for (int k = 0; k < 5; ++k) {
    std::vector<TmdConductorRow>& rows = conductor_rows_mut(k);
    // The fifth list holds the rows that M and GP share; it is wanted when either type is.
    const bool wanted = k < 4 ? flag(k) : (flag(kTmdM) || flag(kTmdGP));
    if (wanted && !rows.empty()) {
      const hsize_t n = rows.size();
      const hsize_t dims[2] = {n, 4}, chunk[2] = {row_chunk(n), 4};
      const herr_t st = once_dataset(set1, kRowNames[k], H5T_STD_I32LE, H5T_NATIVE_INT32, 2, dims, chunk, rows.data());
      // Swapping with an empty vector frees the rows' memory, and this happens before the write
      // status is checked, so it is freed even on failure.
      std::vector<TmdConductorRow>().swap(rows);
      TMD_TRY(st);
      const auto count = static_cast<std::int32_t>(n);
      // The shared list gets a data dataset only for whichever of M and GP is flagged. Each data
      // dataset is [time][rows][2].
      for (int d : k < 4 ? std::vector<int>{k} : std::vector<int>{kTmdM, kTmdGP}) {
        if (!flag(d)) continue;
        TMD_TRY(datacreate(kConductorDataNames[d], H5T_IEEE_F64LE, data1, 2, count, true,
                           slot.conductordatasetids[static_cast<std::size_t>(d)]));
      }
    }
    // Every list is released whether it was written or not, so no rows remain after the file's
    // structure is made.
    std::vector<TmdConductorRow>().swap(rows);
  }
  return 0;
}

// The user constants of the selected submodels by kind (their records and a
// data dataset of one column each) and the control constants (names, data).
herr_t constants_create(TmdSlot& slot) {
  // Builds the three kinds of user constants and then the control constants.
  const TmdSelection& sel = slot.selection;
  const hid_t set1 = slot.analysisset1id.get();
  const hid_t data1 = slot.datagroup1id.get();
  h5::Handle s132 = string_type(132);
  TMD_TRY(id_status(s132.get()));
  const Mat<std::int32_t> dir = model_directory();
  // Submodel columns outside the directory read as 0, which makes their name range empty.
  auto word = [&](std::int32_t w, std::int32_t m) -> std::int32_t { return m >= 1 && m <= dir.cols() ? dir(w, m) : 0; };
  const std::int32_t counts[3] = {sel.numuserconstreal, sel.numuserconstint, sel.numuserconstchar};
  static constexpr const char* kUserNames[3] = {"userConstantsReal", "userConstantsInteger", "userConstantsString"};
  static constexpr const char* kUserData[3] = {"userConstantsRealData", "userConstantsIntegerData",
                                               "userConstantsStringData"};
  const hid_t data_types[3] = {H5T_IEEE_F64LE, H5T_STD_I32LE, s132.get()};
  h5::Handle* data_ids[3] = {&slot.userconstantsrealdatasetid, &slot.userconstantsintdatasetid,
                             &slot.userconstantschardatasetid};
  for (int kind = 0; kind < 3; ++kind) {
    if (counts[kind] < 1) continue;
    std::vector<std::string> names;
    std::vector<std::int32_t> models;
    for (std::int32_t m = sel.firstsubmodel; m <= sel.lastsubmodel; ++m) {
      std::int32_t first = 0, last = 0;
      // The directory gives, for submodel m, the last name index before each kind. Real names are
      // (ConstNames, IntConstNames], integer names (IntConstNames, CharConstNames], and string
      // names run up to the next submodel's ConstNames. With words 10, 13, 15 and next 16, the
      // real names are 11–13, the integers 14–15 and the string 16.
      if (kind == 0) first = word(kDirConstNames, m), last = word(kDirIntConstNames, m);
      if (kind == 1) first = word(kDirIntConstNames, m), last = word(kDirCharConstNames, m);
      // The string range ends at submodel m + 1's first word. For a submodel past the directory's
      // last column that word is 0.
      if (kind == 2) first = word(kDirCharConstNames, m), last = word(kDirConstNames, m + 1);
      for (std::int32_t k = first + 1; k <= last && k <= gar_userconstnames.size(); ++k) {
        names.emplace_back(gar_userconstnames(k).view());
        models.push_back(m);
      }
    }
    // One record per column of the data dataset.
    names.resize(static_cast<std::size_t>(counts[kind]));
    // Extra names are dropped, and missing entries become blank names with model 0.
    models.resize(static_cast<std::size_t>(counts[kind]), 0);
    TMD_TRY(user_constants_dataset(set1, kUserNames[kind], names, models));
    // Each kind's data is [time][count], one column per constant.
    TMD_TRY(datacreate(kUserData[kind], data_types[kind], data1, 1, counts[kind], false, *data_ids[kind]));
  }
  auto cc_names = [](const auto& table) {
    std::vector<std::string> out;
    for (const CcName& n : table) out.emplace_back(cc_name(n));
    return out;
  };
  // Control-constant names are 6 characters wide. Each data dataset's width is the fixed global
  // count, independent of the names table.
  TMD_TRY(names_dataset(set1, "controlConstantsReal", 6, cc_names(gcc_ctrl_const_names_real)));
  TMD_TRY(datacreate("controlConstantsRealData", H5T_IEEE_F64LE, data1, 1, kNumGlobalReal, false,
                     slot.mcontrolconstantsrealdatasetid));
  TMD_TRY(names_dataset(set1, "controlConstantsInteger", 6, cc_names(gcc_ctrl_const_names_int)));
  TMD_TRY(datacreate("controlConstantsIntegerData", H5T_STD_I32LE, data1, 1, kNumGlobalInt, false,
                     slot.mcontrolconstantsintdatasetid));
  TMD_TRY(names_dataset(set1, "controlConstantsString", 6, cc_names(gcc_ctrl_const_names_char)));
  return datacreate("controlConstantsStringData", s132.get(), data1, 1, kNumGlobalText, false,
                    slot.mcontrolconstantschardatasetid);
}

// The structure of the slot's file for the selection of the input record.
herr_t datasets_create(TmdSlot& slot, const TmvThermalModelVariables& r) {
  // The selection is snapshotted into the slot first, so the slice writer works from the same
  // selection. The warned flag is reset for this file.
  slot.selection = selection_of(r);
  slot.selection_captured = true;
  slot.selection_warned = false;
  const TmdSelection& sel = slot.selection;
  // The steps run in order and the first failure stops the rest, leaving later datasets absent.
  TMD_TRY(string_attributes_create(slot, r));
  TMD_TRY(modelscreate(slot.analysisset1id.get(), r.numberofsubmodels));
  TMD_TRY(times_create(slot));
  if (sel.wantnodes != 0 && sel.numberofthermalnodes > 0) TMD_TRY(nodes_create(slot, r, false));
  if (sel.wantnodes != 0 && sel.numberoffluidnodes > 0) TMD_TRY(nodes_create(slot, r, true));
  if (sel.wantconductors != 0) TMD_TRY(conductors_create(slot));
  if (sel.wantconstants != 0) TMD_TRY(constants_create(slot));
  return 0;
}

}  // namespace

void tmdcreatedatasets(std::int32_t& status) {
  h5::QuietErrors quiet;
  h5::clear_system_error();
  const TmvThermalModelVariables& r = tmv_record();
  TmdSlot& slot = slot_mut(r.fileindex);
  // The slot comes from the record's own file index. An invalid index, or a slot with no open
  // file, gives -1 without touching any file.
  status = valid_slot(r.fileindex) && slot.fileid.ok() ? datasets_create(slot, r) : -1;
  // The file's structure is on disk before its first slice: a run killed
  // while it writes that slice leaves a file that opens, with no slice.
  if (status == 0) status = H5Fflush(slot.fileid.get(), H5F_SCOPE_LOCAL);
  // A failure of the flush counts like any other and marks the slot failed.
  if (status != 0) tmd_note_file_failure(r.fileindex);
}

namespace {

// The time-extendible datasets of a slot and their names in "DataGroup1".
struct DataDataset {
  // Pointer to the TmdSlot member that holds the dataset's handle.
  h5::Handle TmdSlot::*handle;
  const char* name;
};
// This table drives both release_handles and the reopening in compress_open_file, so a new
// time-extendible dataset needs an entry here. Conductor data is handled separately through
// kConductorDataNames.
constexpr DataDataset kDataDatasets[] = {{&TmdSlot::timesdatasetid, "times"},
                                         {&TmdSlot::thermalnodesrealdatasetid, "thermalNodesRealData"},
                                         {&TmdSlot::thermalnodesstringdatasetid, "thermalNodesStringData"},
                                         {&TmdSlot::thermalnodesintegerdatasetid, "thermalNodesIntegerData"},
                                         {&TmdSlot::fluidnodesrealdatasetid, "fluidNodesRealData"},
                                         {&TmdSlot::fluidnodesstringdatasetid, "fluidNodesStringData"},
                                         {&TmdSlot::fluidnodesintegerdatasetid, "fluidNodesIntegerData"},
                                         {&TmdSlot::userconstantsrealdatasetid, "userConstantsRealData"},
                                         {&TmdSlot::userconstantsintdatasetid, "userConstantsIntegerData"},
                                         {&TmdSlot::userconstantschardatasetid, "userConstantsStringData"},
                                         {&TmdSlot::mcontrolconstantsrealdatasetid, "controlConstantsRealData"},
                                         {&TmdSlot::mcontrolconstantsintdatasetid, "controlConstantsIntegerData"},
                                         {&TmdSlot::mcontrolconstantschardatasetid, "controlConstantsStringData"}};

// Closes every handle of the slot but its file's.
void release_handles(TmdSlot& slot) {
  // Datasets are closed before their groups, and "DataGroup1" before "AnalysisSet1".
  for (const DataDataset& d : kDataDatasets) (slot.*d.handle).reset();
  for (h5::Handle& h : slot.conductordatasetids) h.reset();
  slot.bands.clear();
  slot.datagroup1id.reset();
  slot.analysisset1id.reset();
}

// Starts at kTmdCompressUnfilteredBytes. Only the test hooks change it.
std::uint64_t& compression_threshold() {
  static std::uint64_t bytes = kTmdCompressUnfilteredBytes;
  return bytes;
}

}  // namespace

void tmd_set_compression_threshold_for_tests(std::uint64_t bytes) { compression_threshold() = bytes; }

namespace tmd_detail {

// Compression is due once the bytes written since the last compression reach the larger of the
// threshold and the compressed file's size. With a threshold of 1000 and a compressed size of
// 5000, 3000 unfiltered bytes are not enough but 5000 are, so larger files are compressed less
// often.
bool compression_due(const TmdSlot& slot) {
  return !slot.failed && !slot.compression_failed && slot.unfiltered_bytes > 0 &&
         slot.unfiltered_bytes >= std::max(compression_threshold(), slot.compressed_bytes);
}

herr_t compress_open_file(TmdSlot& slot) {
  // Every handle is closed before the file, so H5Fclose can release it.
  release_handles(slot);
  // release hands the raw identifier to H5Fclose, so the Handle will not close it again. If
  // closing fails, the slot is left with no open file.
  const herr_t closed = H5Fclose(slot.fileid.release());
  if (closed < 0) return closed;
  std::string reason;
  // compress_closed_file works on the closed file by name.
  if (compress_closed_file(slot.file_name, reason) < 0) {
    // Not tried again while the file is written; at its close it is.
    slot.compression_failed = true;
    SETERX("Results file " + slot.file_name + " left uncompressed" + (reason.empty() ? "" : ": " + reason) +
               "@Compressing the results file on the way@The file holds every time slice; it is only larger",
           2, 1, "tmdwritedata");
  } else {
    // After a successful compression the count restarts and the new file size becomes the next
    // threshold's floor.
    slot.unfiltered_bytes = 0;
    std::error_code error;
    slot.compressed_bytes = std::filesystem::file_size(slot.file_name, error);
  }
  // The file opened again for the slices to come.
  h5::clear_system_error();
  // The file is reopened whether or not compression succeeded.
  h5::Handle fapl;
  TMD_TRY(writer_access(fapl));
  slot.fileid = h5::Handle(H5Fopen(slot.file_name.c_str(), H5F_ACC_RDWR, fapl.get()), H5Fclose);
  TMD_TRY(id_status(slot.fileid.get()));
  slot.analysisset1id = h5::Handle(H5Gopen2(slot.fileid.get(), "AnalysisSet1", H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(slot.analysisset1id.get()));
  slot.datagroup1id = h5::Handle(H5Gopen2(slot.analysisset1id.get(), "DataGroup1", H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(slot.datagroup1id.get()));
  auto open = [&](const char* name, h5::Handle& handle) -> herr_t {
    // Datasets never created, such as skipped counts or unselected kinds, leave their handles
    // empty.
    if (H5Lexists(slot.datagroup1id.get(), name, H5P_DEFAULT) <= 0) return 0;
    handle = h5::Handle(H5Dopen2(slot.datagroup1id.get(), name, H5P_DEFAULT), H5Dclose);
    return id_status(handle.get());
  };
  for (const DataDataset& d : kDataDatasets) TMD_TRY(open(d.name, slot.*d.handle));
  for (std::size_t k = 0; k < 6; ++k) TMD_TRY(open(kConductorDataNames[k], slot.conductordatasetids[k]));
  return 0;
}

}  // namespace tmd_detail

void tmdclosefile(std::int32_t slot_number, std::int32_t& status) {
  // Invalid or unopened slots return at once, leaving status as the caller set it.
  if (!valid_slot(slot_number)) return;
  TmdSlot& slot = slot_mut(slot_number);
  if (!slot.fileid.ok()) return;
  h5::QuietErrors quiet;
  h5::clear_system_error();
  // Datasets and groups first, so that closing the file releases it at once.
  release_handles(slot);
  // Decided before the slot is reset. Compression is needed only when data was written since the
  // last compression and the slot has not failed.
  const bool compress = !slot.failed && slot.unfiltered_bytes > 0;
  // The name is copied because the slot is reset before compression.
  const std::string name = slot.file_name;
  // (A file whose close fails, its last data unwritten, stays known to the
  // library under an identifier that cannot be closed again: the failure is
  // noted, h5::call_failed, and the run's close-down leaves the library open.)
  status = H5Fclose(slot.fileid.release());
  // The slot is blanked whether or not the close succeeded, clearing its name, flags, counts and
  // selection.
  slot = TmdSlot{};
  // The file is whole: its chunks are compressed now (tmd_compress.cpp). A
  // file that cannot be is left whole, uncompressed.
  if (status >= 0 && compress) {
    std::string reason;
    if (compress_closed_file(name, reason) < 0)
      SETERX("Results file " + name + " left uncompressed" + (reason.empty() ? "" : ": " + reason) +
                 "@Compressing the results file once it was closed@The file holds every time slice; it is only "
                 "larger",
             2, 1, "tmdclosefile");
  }
}

void tmd_close_all() {
  // Slot numbers start at 1; entry 0 is never a file.
  for (std::int32_t k = 1; k <= kTmdSlots; ++k) {
    const TmdSlot& slot = slot_mut(k);
    if (!slot.fileid.ok()) continue;
    const std::string name = slot.file_name;
    const bool reported = slot.failed;
    std::int32_t status = 0;
    tmdclosefile(k, status);
    // Slots already marked failed were reported when they failed, so only a close that fails on
    // its own adds a message.
    if (status == 0 || reported) continue;
    std::string text = "Failed to close file " + name;
    if (const std::string reason = tmd_failure_reason(); !reason.empty()) text += ": " + reason;
    SETERX(text + "@Completing the TMD file at the end of the run@HDF error " + IToC(status) +
               "@The file may lack its last time slices",
           3, 1, "tmd_close_all");
    note_close_down_failure();
  }
}

void tmd_reset_for_tests() {
  for (std::int32_t k = 1; k <= kTmdSlots; ++k) {
    std::int32_t status = 0;
    tmdclosefile(k, status);
  }
  compression_threshold() = kTmdCompressUnfilteredBytes;
  // Frees the conductor row lists, so no test sees rows left by another.
  for (int k = 0; k < 5; ++k) std::vector<TmdConductorRow>().swap(conductor_rows_mut(k));
}

}  // namespace tna
