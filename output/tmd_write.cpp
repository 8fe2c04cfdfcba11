// The TMD time-slice writer: one slice of the current values appended to every
// data dataset of a file, then the flush.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "output/tmd_internal.hpp"
#include "store/model_directory.hpp"

namespace tna {

using namespace tmd_detail;

namespace {

// The filter mask of a chunk written unfiltered: the first (deflate) filter
// of the pipeline skipped.
constexpr std::uint32_t kFilterSkipped = 1;

// The band of the dataset in the slot, made at its first slice: the file's
// element type, the slice's shape and the chunk's rows.
herr_t band_of(TmdSlot& slot, hid_t dataset, TmdBand*& out) {
  for (TmdBand& b : slot.bands)
    if (b.dataset == dataset) {
      out = &b;
      return 0;
    }
  TmdBand b;
  b.dataset = dataset;
  b.file_type = h5::Handle(H5Dget_type(dataset), H5Tclose);
  TMD_TRY(id_status(b.file_type.get()));
  b.element_bytes = H5Tget_size(b.file_type.get());
  hsize_t dims[3] = {0, 1, 1};
  {
    h5::Handle space(H5Dget_space(dataset), H5Sclose);
    TMD_TRY(id_status(space.get()));
    b.rank = H5Sget_simple_extent_ndims(space.get());
    if (b.rank < 1 || b.rank > 3 || b.element_bytes == 0) return -1;
    TMD_TRY(H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0 ? -1 : 0);
  }
  hsize_t chunk[3] = {0, 1, 1};
  {
    h5::Handle dcpl(H5Dget_create_plist(dataset), H5Pclose);
    TMD_TRY(id_status(dcpl.get()));
    if (H5Pget_chunk(dcpl.get(), b.rank, chunk) != b.rank) return -1;
  }
  if (chunk[0] != kTmdSliceChunk) return -1;
  b.rows = b.rank > 1 ? dims[1] : 1;
  b.columns = b.rank > 2 ? dims[2] : 1;
  b.chunk_rows = b.rank > 1 ? chunk[1] : 1;
  if (b.chunk_rows < 1 || (b.rank > 2 && chunk[2] != b.columns)) return -1;
  const hsize_t chunk_count = (b.rows + b.chunk_rows - 1) / b.chunk_rows;
  const std::size_t chunk_bytes = kTmdSliceChunk * b.chunk_rows * b.columns * b.element_bytes;
  b.chunks.assign(chunk_count, std::vector<unsigned char>(chunk_bytes, 0));
  slot.bands.push_back(std::move(b));
  out = &slot.bands.back();
  return 0;
}

// The append step: the dataset grows by one slice along its first dimension
// and buf (the slice, `elements` values of the memory type) is written there.
// A buffer that does not match the slice's shape is refused.
//
// The slice goes into the chunks of its band, which are then written whole
// with the dataset's filter skipped (the chunk's filter mask says so, and
// readers take it unfiltered): a chunk keeps its size and its place in the
// file from its band's first slice to its last, each write leaves the bytes
// of the earlier slices as they were, and the file never frees space that
// an earlier state of it refers to. A run killed while it writes thus
// cannot spoil a slice written before (docs/results-file.md, "A run that
// is stopped or killed").
herr_t append_slice(TmdSlot& slot, hid_t dataset, hid_t memory_type, const void* buf, std::size_t elements) {
  TmdBand* band = nullptr;
  TMD_TRY(band_of(slot, dataset, band));
  TmdBand& b = *band;
  if (b.rows * b.columns != elements) return -1;
  hsize_t dims[3] = {0, b.rows, b.columns};
  {
    h5::Handle space(H5Dget_space(dataset), H5Sclose);
    TMD_TRY(id_status(space.get()));
    TMD_TRY(H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0 ? -1 : 0);
  }
  // The slice in the file's element type: the caller's own where the types
  // are equal, else converted in a copy.
  const std::size_t memory_bytes = H5Tget_size(memory_type);
  if (memory_bytes == 0) return -1;
  const htri_t same = H5Tequal(memory_type, b.file_type.get());
  TMD_TRY(same < 0 ? -1 : 0);
  const auto* slice = static_cast<const unsigned char*>(buf);
  std::vector<unsigned char> converted;
  if (same == 0) {
    converted.resize(elements * std::max(memory_bytes, b.element_bytes));
    std::memcpy(converted.data(), buf, elements * memory_bytes);
    TMD_TRY(H5Tconvert(memory_type, b.file_type.get(), elements, converted.data(), nullptr, H5P_DEFAULT));
    slice = converted.data();
  }
  const hsize_t t = dims[0];
  const hsize_t depth = t % kTmdSliceChunk;
  const std::size_t row_bytes = b.columns * b.element_bytes;
  // A band taken up in its middle (its memory made anew) starts from the
  // file's chunks, which must be unfiltered and whole.
  if (b.fresh && depth != 0) {
    for (std::size_t c = 0; c < b.chunks.size(); ++c) {
      const hsize_t offset[3] = {t - depth, c * b.chunk_rows, 0};
      hsize_t stored = 0;
      std::uint32_t mask = 0;
      TMD_TRY(H5Dget_chunk_storage_size(dataset, offset, &stored));
      if (stored != b.chunks[c].size()) return -1;
      TMD_TRY(H5Dread_chunk(dataset, H5P_DEFAULT, offset, &mask, b.chunks[c].data()));
      if (mask != kFilterSkipped) return -1;
    }
  }
  b.fresh = false;
  if (depth == 0)
    for (const std::vector<unsigned char>& chunk : b.chunks) slot.unfiltered_bytes += chunk.size();
  for (std::size_t c = 0; c < b.chunks.size(); ++c) {
    std::vector<unsigned char>& chunk = b.chunks[c];
    if (depth == 0) std::fill(chunk.begin(), chunk.end(), 0);  // the fill value of every dataset
    const hsize_t first = c * b.chunk_rows;
    const hsize_t rows = std::min(b.chunk_rows, b.rows - first);
    std::memcpy(chunk.data() + depth * b.chunk_rows * row_bytes, slice + first * row_bytes, rows * row_bytes);
  }
  dims[0] = t + 1;
  TMD_TRY(H5Dset_extent(dataset, dims));
  for (std::size_t c = 0; c < b.chunks.size(); ++c) {
    const hsize_t offset[3] = {t - depth, c * b.chunk_rows, 0};
    TMD_TRY(H5Dwrite_chunk(dataset, H5P_DEFAULT, kFilterSkipped, offset, b.chunks[c].size(), b.chunks[c].data()));
  }
  return 0;
}

double real_at(const GarReal& a, std::int64_t i) { return i >= 1 && i <= a.size() ? a(i) : 0.0; }
std::int32_t int_at(const GarInt& a, std::int64_t i) { return i >= 1 && i <= a.size() ? a(i) : 0; }
std::string_view text_at(const GarText& a, std::int64_t i) {
  return i >= 1 && i <= a.size() ? a(i).view() : std::string_view();
}

const GarReal* thermal_real_array(std::int32_t code) {
  switch (code) {
    case 2: return &gar_thermalnodetemps;
    case 3: return &gar_thermalnodecapacitances;
    case 4: return &gar_thermalnodeheatsourcesalbedo;
    case 5: return &gar_thermalnodeheatsourcesplanet;
    case 6: return &gar_thermalnodeheatsourcesinternal;
    case 7: return &gar_thermalnodeheatsourcesother;
    case 8: return &gar_thermalnodeheatsourcessolar;
    case 9: return &gar_thermalnodesurfaceareas;
    case 10: return &gar_thermalnodeabsorptivities;
    case 11: return &gar_thermalnodeemissivities;
    case 12: return &gar_thermalnodeincidentfluxesalbedo;
    case 13: return &gar_thermalnodeincidentfluxesplanet;
    case 14: return &gar_thermalnodeincidentfluxessolar;
    case 25: return &gar_thermalnodecoordsx;
    case 26: return &gar_thermalnodecoordsy;
    case 27: return &gar_thermalnodecoordsz;
    default: return nullptr;
  }
}

const GarReal* fluid_real_array(std::int32_t code) {
  switch (code) {
    case 2: return &gar_fluidnodetemps;
    case 9: return &gar_fluidnodeheattransferareas;
    case 15: return &gar_fluidnodehydraulicdiameters;
    case 16: return &gar_fluidnodelengths;
    case 17: return &gar_fluidnodepressures;
    case 18: return &gar_fluidnodespecenthalpies;
    case 19: return &gar_fluidnodewallroughnesses;
    case 20: return &gar_fluidnodeheatsources;
    case 21: return &gar_fluidnodemassflowsources;
    case 22: return &gar_fluidnodemasssourcespecenthalpies;
    case 23: return &gar_fluidnodemasssourcetemps;
    case 25: return &gar_fluidnodecoordsx;
    case 26: return &gar_fluidnodecoordsy;
    case 27: return &gar_fluidnodecoordsz;
    case 28: return &gar_fluidnodevapourqualities;
    case 30: return &gar_fluidnodeflowareas;
    case 31: return &gar_fluidnodevolumes;
    case 32: return &gar_fluidnoderelhumidities;
    case 33: return &gar_fluidnodemasssourcespechumidities;
    case 34: return &gar_fluidnodecompliances;
    case 35: return &gar_fluidnodevolumechangerates;
    default: return nullptr;
  }
}

bool selected(const TmdSelection& sel, std::int64_t code) {
  return code >= 1 && code <= static_cast<std::int64_t>(sel.nodeattributeflags.size()) &&
         sel.nodeattributeflags[static_cast<std::size_t>(code - 1)] != 0;
}

constexpr std::size_t kNodeText = 24;
constexpr std::size_t kValueText = 132;

// The node slices of one node kind: nodes = its rows of the selected-node list.
class NodeSlices {
 public:
  NodeSlices(const TmdSelection& sel, bool fluid, std::vector<std::int32_t> nodes)
      : sel_(sel), fluid_(fluid), nodes_(std::move(nodes)) {}

  std::vector<double> real(std::int32_t columns) const {
    const auto nc = static_cast<std::size_t>(std::max(columns, 0));
    std::vector<double> buf(nodes_.size() * nc, 0.0);
    const std::int64_t nr = sel_.numuserreal;
    for (std::size_t j = 0; j < nodes_.size(); ++j) {
      const std::int64_t n = index(j);
      std::size_t col = 0;
      auto put = [&](double v) {
        if (col < nc) buf[j * nc + col] = v;
        ++col;
      };
      for (const NamedCode& c : fluid_ ? kFluidRealCodes : kThermalRealCodes)
        if (selected(sel_, c.code)) put(real_at(*(fluid_ ? fluid_real_array(c.code) : thermal_real_array(c.code)), n));
      const GarReal& user = fluid_ ? gar_fluidnodeuserentityvalsreal : gar_thermalnodeuserentityvalsreal;
      for (std::int64_t k = 1; k <= nr; ++k)
        if (selected(sel_, 41 + k)) put(real_at(user, user_index(k, n)));
    }
    return buf;
  }

  std::string strings(std::int32_t columns) const {
    const auto nc = static_cast<std::size_t>(std::max(columns, 0));
    std::string buf(nodes_.size() * nc * kNodeText, ' ');
    const std::int64_t nr = sel_.numuserreal, ni = sel_.numuserint, ns = sel_.numuserchar;
    for (std::size_t j = 0; j < nodes_.size(); ++j) {
      const std::int64_t n = index(j);
      std::size_t col = 0;
      auto put = [&](std::string_view v) {
        if (col < nc) text_assign(TextRef(buf.data() + (j * nc + col) * kNodeText, kNodeText), v);
        ++col;
      };
      put(text_at(fluid_ ? gar_fluidnodestatuses : gar_thermalnodestatuses, n));
      if (selected(sel_, 1)) put(text_at(fluid_ ? gar_fluidnodelabels : gar_thermalnodelabels, n));
      if (fluid_) {
        if (selected(sel_, 24)) put(text_at(gar_fluidnodefluidtypes, n));
        if (selected(sel_, 29)) put(text_at(gar_fluidnodeflowregimes, n));
        if (selected(sel_, 36)) put(text_at(gar_fluidnodestatedescriptors, n));
      }
      const GarText& user = fluid_ ? gar_fluidnodeuserentityvalschar : gar_thermalnodeuserentityvalschar;
      for (std::int64_t k = 1; k <= ns; ++k)
        if (selected(sel_, 41 + nr + ni + k)) put(text_at(user, user_index(k, n)));
    }
    return buf;
  }

  std::vector<std::int32_t> integers(std::int32_t columns) const {
    const auto nc = static_cast<std::size_t>(std::max(columns, 0));
    std::vector<std::int32_t> buf(nodes_.size() * nc, 0);
    const std::int64_t nr = sel_.numuserreal, ni = sel_.numuserint;
    for (std::size_t j = 0; j < nodes_.size(); ++j) {
      const std::int64_t n = index(j);
      std::size_t col = 0;
      const GarInt& user = fluid_ ? gar_fluidnodeuserentityvalsint : gar_thermalnodeuserentityvalsint;
      for (std::int64_t k = 1; k <= ni; ++k) {
        if (!selected(sel_, 41 + nr + k)) continue;
        if (col < nc) buf[j * nc + col] = int_at(user, user_index(k, n));
        ++col;
      }
    }
    return buf;
  }

  std::size_t rows() const { return nodes_.size(); }

 private:
  // Value of node n for user entity k of a kind: the nodes of one entity
  // follow one another (n fastest).
  std::int64_t user_index(std::int64_t k, std::int64_t n) const {
    const std::int64_t rows = fluid_ ? sel_.numberoffluidnodes : sel_.numberofthermalnodes;
    return (k - 1) * std::max<std::int64_t>(rows, 1) + n;
  }

  // Index into the node arrays of the kind: internal index, or fluid node number.
  std::int64_t index(std::size_t j) const {
    return fluid_ ? nodes_[j] - static_cast<std::int64_t>(sel_.numberofthermalnodes) : nodes_[j];
  }

  const TmdSelection& sel_;
  bool fluid_;
  std::vector<std::int32_t> nodes_;
};

// Rows of the slice: the first `count` thermal (or fluid) entries of the list.
std::vector<std::int32_t> node_rows(const TmdSelection& sel, bool fluid, std::int32_t count) {
  std::vector<std::int32_t> out;
  for (std::int32_t d : sel.selectednodes) {
    if (static_cast<std::int32_t>(out.size()) >= count) break;
    if ((d > sel.numberofthermalnodes) == fluid) out.push_back(d);
  }
  // Never fewer rows than the datasets have (a changed model leaves zero rows).
  out.resize(static_cast<std::size_t>(std::max(count, 0)), 0);
  return out;
}

herr_t node_part(TmdSlot& slot, const TmdSelection& sel, bool fluid, h5::Handle& s24) {
  const std::int32_t count = fluid ? slot.numselectedfluidnodes : slot.numselectedthermalnodes;
  if (count < 1) return 0;
  const NodeSlices slices(sel, fluid, node_rows(sel, fluid, count));
  const hid_t real_id = (fluid ? slot.fluidnodesrealdatasetid : slot.thermalnodesrealdatasetid).get();
  const hid_t string_id = (fluid ? slot.fluidnodesstringdatasetid : slot.thermalnodesstringdatasetid).get();
  const hid_t int_id = (fluid ? slot.fluidnodesintegerdatasetid : slot.thermalnodesintegerdatasetid).get();
  if (real_id >= 0) {
    const std::int32_t nc = fluid ? slot.numrealfluidattributes : slot.numrealthermalattributes;
    const std::vector<double> buf = slices.real(nc);
    TMD_TRY(append_slice(slot, real_id, H5T_NATIVE_DOUBLE, buf.data(), buf.size()));
  }
  if (string_id >= 0) {
    const std::int32_t nc = fluid ? slot.numstringfluidattributes : slot.numstringthermalattributes;
    const std::string buf = slices.strings(nc);
    if (!s24.ok()) s24 = string_type(kNodeText);
    TMD_TRY(id_status(s24.get()));
    TMD_TRY(append_slice(slot, string_id, s24.get(), buf.data(), buf.size() / kNodeText));
  }
  if (sel.numuserint > 0 && int_id >= 0) {
    const std::int32_t nc = fluid ? slot.numintegerfluidattributes : slot.numintegerthermalattributes;
    const std::vector<std::int32_t> buf = slices.integers(nc);
    TMD_TRY(append_slice(slot, int_id, H5T_NATIVE_INT32, buf.data(), buf.size()));
  }
  return 0;
}

// The module's conductor value buffers (datagl, datagr, datagf, datagv, datam,
// datagp), made for one slice and released after their append.
std::array<std::vector<double>, 6>& value_buffers() {
  static std::array<std::vector<double>, 6> buffers;
  return buffers;
}

// GetConductorData: the values of the conductor rows, in row order.
void GetConductorData(const TmdSlot& slot, const TmdSelection& sel) {
  auto& data = value_buffers();
  const std::int32_t counts[6] = {slot.countgl, slot.countgr,   slot.countgf,
                                  slot.countgv, slot.countm_gp, slot.countm_gp};
  for (std::size_t k = 0; k < 6; ++k) data[k].assign(2 * static_cast<std::size_t>(std::max(counts[k], 0)), 0.0);
  std::size_t next[6] = {0, 0, 0, 0, 0, 0};
  auto put = [&](int kind, double value, char activity) {
    auto& buf = data[static_cast<std::size_t>(kind)];
    std::size_t& row = next[static_cast<std::size_t>(kind)];
    if (2 * row + 1 < buf.size()) {
      buf[2 * row] = value;
      buf[2 * row + 1] = activity_code(activity);
    }
    ++row;
  };
  auto letter = [](const GarText& acts, std::int64_t i) {
    const std::string_view t = text_at(acts, i);
    return t.empty() ? ' ' : t[0];
  };
  walk_conductors(sel, slot.numselectedthermalnodes, [&](const ConductorHit& hit) {
    const std::int64_t z = hit.number;
    const std::int64_t c = z < 0 ? -z : z;
    switch (hit.kind) {
      case kTmdGL: put(kTmdGL, real_at(gar_linearconds, c), letter(gar_linearcondacts, c)); break;
      case kTmdGR: put(kTmdGR, real_at(gar_radiativeconds, c), letter(gar_radiativecondacts, c)); break;
      case kTmdGF: {
        const double v = real_at(gar_fluidicconds, c);
        put(kTmdGF, z < 0 ? -v : v, letter(gar_fluidiccondacts, c));
        break;
      }
      default: {
        const char act = letter(gar_massflowlinkstatuses, c);
        put(kTmdM, real_at(gar_massflowlinkflowrates, c), act);
        put(kTmdGP, real_at(gar_massflowlinkfittinglosses, c), act);
        break;
      }
    }
  });
}

herr_t conductor_part(TmdSlot& slot, const TmdSelection& sel) {
  GetConductorData(slot, sel);
  auto& data = value_buffers();
  for (std::size_t k = 0; k < 6; ++k) {
    std::vector<double> buf = std::move(data[k]);
    data[k] = std::vector<double>();
    const hid_t id = slot.conductordatasetids[k].get();
    if (sel.conductortypeflags[k] == 0 || buf.empty() || id < 0) continue;
    TMD_TRY(append_slice(slot, id, H5T_NATIVE_DOUBLE, buf.data(), buf.size() / 2 * 2));
  }
  return 0;
}

herr_t constant_part(TmdSlot& slot, const TmdSelection& sel, h5::Handle& s132) {
  if (!s132.ok()) s132 = string_type(kValueText);
  TMD_TRY(id_status(s132.get()));
  const Mat<std::int32_t> dir = model_directory();
  auto word = [&](std::int32_t w, std::int32_t m) -> std::int64_t { return m >= 1 && m <= dir.cols() ? dir(w, m) : 0; };
  const std::int32_t first = sel.firstsubmodel;
  if (sel.numuserconstreal > 0 && slot.userconstantsrealdatasetid.ok()) {
    std::vector<double> buf(static_cast<std::size_t>(sel.numuserconstreal));
    const std::int64_t base = word(kDirRealConsts, first);
    for (std::size_t k = 0; k < buf.size(); ++k)
      buf[k] = real_at(gar_userconstvaluesreal, base + 1 + static_cast<std::int64_t>(k));
    TMD_TRY(append_slice(slot, slot.userconstantsrealdatasetid.get(), H5T_NATIVE_DOUBLE, buf.data(), buf.size()));
  }
  if (sel.numuserconstint > 0 && slot.userconstantsintdatasetid.ok()) {
    std::vector<std::int32_t> buf(static_cast<std::size_t>(sel.numuserconstint));
    const std::int64_t base = word(kDirIntConsts, first);
    for (std::size_t k = 0; k < buf.size(); ++k)
      buf[k] = int_at(gar_userconstvaluesint, base + 1 + static_cast<std::int64_t>(k));
    TMD_TRY(append_slice(slot, slot.userconstantsintdatasetid.get(), H5T_NATIVE_INT32, buf.data(), buf.size()));
  }
  if (sel.numuserconstchar > 0 && slot.userconstantschardatasetid.ok()) {
    const auto n = static_cast<std::size_t>(sel.numuserconstchar);
    std::string buf(n * kValueText, ' ');
    const auto elements = static_cast<std::int32_t>(gar_userconstvalueschar.size());
    const std::int64_t pool_chars = static_cast<std::int64_t>(elements) * 133;
    std::size_t next = 0;
    for (std::int32_t m = first; m <= sel.lastsubmodel; ++m) {
      const std::int64_t names = word(kDirConstNames, m + 1) - word(kDirCharConstNames, m);
      for (std::int64_t k = 1; k <= names && next < n; ++k, ++next) {
        const std::int64_t pointer = word(kDirCharConsts, m) + k;
        if (pointer < 1 || pointer > gar_userconstpointerschar.size()) continue;
        const std::int64_t start = word(kDirCharElements, m) * 133 + gar_userconstpointerschar(pointer);
        if (start < 1 || start > pool_chars || pool_chars > 2147483647) continue;
        std::string value(kValueText, ' ');
        std::int32_t length = 0, status = 0;
        DBFZPK(gar_userconstvalueschar.vec(), elements, static_cast<std::int32_t>(pool_chars),
               static_cast<std::int32_t>(start), length, value, status);
        if (status >= 0) text_assign(TextRef(buf.data() + next * kValueText, kValueText), value);
      }
    }
    TMD_TRY(append_slice(slot, slot.userconstantschardatasetid.get(), s132.get(), buf.data(), n));
  }
  if (slot.mcontrolconstantsrealdatasetid.ok()) {
    std::vector<double> buf(kNumGlobalReal);
    gcc_getvaluesreal(buf);
    TMD_TRY(append_slice(slot, slot.mcontrolconstantsrealdatasetid.get(), H5T_NATIVE_DOUBLE, buf.data(), buf.size()));
  }
  if (slot.mcontrolconstantsintdatasetid.ok()) {
    std::vector<std::int32_t> buf(kNumGlobalInt);
    gcc_getvaluesint(buf);
    TMD_TRY(append_slice(slot, slot.mcontrolconstantsintdatasetid.get(), H5T_NATIVE_INT32, buf.data(), buf.size()));
  }
  if (slot.mcontrolconstantschardatasetid.ok()) {
    std::string buf(kNumGlobalText * kValueText, ' ');
    gcc_getvalueschar(TextVec(buf.data(), kNumGlobalText, static_cast<std::int64_t>(kValueText)));
    TMD_TRY(append_slice(slot, slot.mcontrolconstantschardatasetid.get(), s132.get(), buf.data(), kNumGlobalText));
  }
  return 0;
}

}  // namespace

void tmdwritedata(std::int32_t& status) {
  h5::QuietErrors quiet;
  h5::clear_system_error();
  const TmvThermalModelVariables& r = tmv_record();
  if (!valid_slot(r.fileindex) || !slot_mut(r.fileindex).fileid.ok()) {
    status = -1;
    return;
  }
  TmdSlot& slot = slot_mut(r.fileindex);
  if (!slot.selection_captured) {
    slot.selection = selection_of(r);
    slot.selection_captured = true;
  }
  const TmdSelection& sel = slot.selection;
  if (!slot.selection_warned && !(selection_of(r) == sel)) {
    slot.selection_warned = true;
    SETERX(
        "Selection differs from the file's selection@Writing TMD output@Values are written for the nodes, "
        "entities, conductors and constants the file was created with (file slot " +
            IToC(r.fileindex) + ")@" + std::string(text_trimmed(r.mainroutine.view())) + " called",
        2, 1, "tmdwritedata");
  }
  h5::Handle s24, s132;
  auto values = [&]() -> herr_t {
    if (sel.wantnodes != 0) {
      TMD_TRY(node_part(slot, sel, false, s24));
      TMD_TRY(node_part(slot, sel, true, s24));
    }
    if (sel.wantconductors != 0) TMD_TRY(conductor_part(slot, sel));
    if (sel.wantconstants != 0) TMD_TRY(constant_part(slot, sel, s132));
    return 0;
  };
  herr_t st = values();
  // The conductor value buffers are released on every path out.
  for (auto& b : value_buffers()) std::vector<double>().swap(b);
  // The slice's values are in the file before its time: "times" is never
  // longer than another dataset, so that a reader, or a run killed at any
  // moment, never finds a time whose values are not whole.
  herr_t flushed = H5Fflush(slot.fileid.get(), H5F_SCOPE_LOCAL);
  if (st >= 0 && flushed < 0) st = flushed;
  if (st >= 0 && slot.timesdatasetid.ok()) {
    st = append_slice(slot, slot.timesdatasetid.get(), H5T_NATIVE_DOUBLE, &r.currenttime, 1);
    flushed = H5Fflush(slot.fileid.get(), H5F_SCOPE_LOCAL);
    if (st >= 0 && flushed < 0) st = flushed;
  }
  if (st >= 0) ++slot.slices;
  // At the end of a band, a file whose unfiltered chunks grew large is
  // compressed (tmd_compress.cpp) and written on.
  if (st >= 0 && slot.slices % static_cast<std::int64_t>(kTmdSliceChunk) == 0 && compression_due(slot))
    st = compress_open_file(slot);
  status = st;
  if (status != 0) tmd_note_file_failure(r.fileindex);
}

}  // namespace tna
