/*
 * Reads an analysis-case file in HDF5 form, read only, and mirrors its nested model groups as a
 * tree of AcdsModelNode. Every attribute, dataset class, rank and extent is checked before
 * anything is sized by a count from the file. A fault found while the tree is built throws
 * Refusal, which acds_open turns into a fatal message, while a few faults stop the run at once
 * through stop_with_frame. Once the file is open, acds_staticload writes the static heat loads.
 * acds_dynamicupdate interpolates the time-dependent loads and radiative conductors between two
 * cached rows per node, reading rows from the file only when the time index moves. All of this
 * shares one process-wide State: the loads and updates do nothing until acds_open has built a
 * tree, and acds_close drops the tree before the file.
 */
#include "heaters_acd/acds_manager.hpp"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "frame/seams.hpp"
#include "heaters_acd/radcond_waveband.hpp"
#include "store/model_directory.hpp"
#include "store/pcs_view.hpp"
#include "store/run_setup.hpp"
#include "store/submodel_prefix.hpp"

namespace tna {

namespace {

using h5::close_object;
using h5::Handle;
using h5::QuietErrors;

// Used on both sides in int_attribute, so -2147483648 is refused along with every value beyond
// 2147483647.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Deepest nesting of model groups that the file may hold.
constexpr int kMaxModelDepth = 100;
// Longest fixed-length string type of a NodePairs path that is read.
constexpr std::size_t kMaxPathType = 65536;
// Longest name or path shown in a message.
constexpr std::size_t kMaxShown = 60;

// Position q in this list is the quantity index of a node's loadCount, loadNodeMap, staticData,
// lower and upper arrays, and the argument of heat_sources.
constexpr const char* kLoadGroups[4] = {"AlbedoFluxes", "PlanetFluxes", "RemainderFluxes", "SolarFluxes"};

// A file refused while the tree is built: what the message says.
struct Refusal {
  std::string headline;  // first part of the message
  std::string object;    // the object at fault
  // What is wrong with the object; acds_open joins object and detail with ': '.
  std::string detail;
  // Severity handed to fatal_message: 3 for a file refusal, while resolve_node sets 4 for an
  // unknown node.
  int number = 3;
  // Routine name shown with the message; resolve_node replaces it with its own.
  const char* routine = "(acds)SetupModelTree";
};

// Raises the Refusal for a file fault found while the tree is built; the throw unwinds through
// build_node and build_children to acds_open, and static_load_tree catches one that read_first
// throws.
[[noreturn]] void refuse(const std::string& object, const std::string& detail) {
  throw Refusal{"Inconsistent ACD file", object, detail};
}

// The one manager state: acds_open fills it, acds_close empties root and file, and
// acds_reset_for_tests also clears the name and the counter.
struct State {
  std::string file_name;  // blank-padded to 500
  Handle file;
  // Owns the whole model tree together with the dataset Handles kept in its nodes; while it is
  // empty, the static load and the dynamic update do nothing.
  std::unique_ptr<AcdsModelNode> root;
  // Count of row reads done by read_row, reported by acds_row_reads.
  std::int64_t row_reads = 0;
};

// A function-local static made on first use, so every routine here works on the same object.
State& state() {
  static State s;
  return s;
}

std::string trimmed_file_name() { return std::string(text_trimmed(state().file_name)); }

// Makes a name taken from the file printable: at most 60 characters are kept, every byte outside
// 32 to 126 becomes '?', and '...' marks a cut. A 70-character name shows as its first 60
// characters followed by '...'.
std::string shown(std::string_view name) {
  std::string out;
  for (const char c : name.substr(0, kMaxShown)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 32 && u < 127 ? c : '?');
  }
  if (name.size() > kMaxShown) out += "...";
  return out;
}

// A file that the manager cannot use ends the run at once with its stop text;
// a frame on the printed output first names the file, the object and the value.
[[noreturn]] void stop_with_frame(const char* routine, const std::string& problem,
                                  const std::string& object_and_value) {
  // The '@' marks divide the message into its parts; severity 3 and number 5 go to ERRNEW, and
  // stop_run is called after the message, the function being declared not to return.
  ERRNEW(problem + "@Initialising ACD Solution Manager@ACD file name: " + trimmed_file_name() + "@" + object_and_value,
         3, 5, routine);
  stop_run(routine);
}

// Joins without doubling the root's slash: '/' and 'Mission' give '/Mission', while '/Mission' and
// 'Times' give '/Mission/Times'.
std::string child_path(const std::string& parent, std::string_view name) {
  return (parent == "/" ? std::string("/") : parent + "/") + std::string(name);
}

// ---------------------------------------------------------------- HDF5 reads

// True when a hard link of that name exists; a soft or external link is refused.
bool hard_link_exists(hid_t loc, const std::string& name, const std::string& where) {
  // H5Lexists gives a negative value on failure and 0 when the name is absent; a failure is
  // refused rather than taken as absent.
  const htri_t exists = H5Lexists(loc, name.c_str(), H5P_DEFAULT);
  if (exists < 0) refuse(where, "cannot look for \"" + name + "\"");
  if (exists == 0) return false;
  H5L_info_t info;
  if (H5Lget_info(loc, name.c_str(), &info, H5P_DEFAULT) < 0) refuse(child_path(where, name), "cannot be inspected");
  // Only hard links are followed, so a soft or external link is refused here instead of being
  // resolved.
  if (info.type != H5L_TYPE_HARD) refuse(child_path(where, name), "is a link to another place, not an object");
  return true;
}

// Opens `path` (relative to loc, one or more levels) as an object of the kind;
// every level must exist as a hard link.
Handle open_object(hid_t loc, const std::string& path, H5I_type_t kind, const std::string& where) {
  std::string prefix;
  std::size_t from = 0;
  // Each leading part of the path is tested in turn ('ModelData', then 'ModelData/NodeList'), so
  // the refusal names the first missing level; H5Lexists on a deeper name needs every level above
  // it to exist.
  while (true) {
    const std::size_t slash = path.find('/', from);
    const std::string level = path.substr(0, slash);
    if (!hard_link_exists(loc, level, where)) refuse(child_path(where, level), "is missing");
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  const std::string full = child_path(where, path);
  // Opened as a generic object so that its kind can be checked after the open.
  Handle h(H5Oopen(loc, path.c_str(), H5P_DEFAULT), close_object);
  if (!h.ok()) refuse(full, "cannot be opened");
  if (H5Iget_type(h.get()) != kind) refuse(full, kind == H5I_GROUP ? "is not a group" : "is not a dataset");
  return h;
}

Handle open_attribute(hid_t obj, const char* name, const std::string& where, H5T_class_t& type_class) {
  // A negative answer (failure) is refused the same way as 0 (absent).
  const htri_t exists = H5Aexists(obj, name);
  if (exists <= 0) refuse(where, std::string("attribute ") + name + " is missing");
  Handle attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
  if (!attr.ok()) refuse(where, std::string("attribute ") + name + " cannot be opened");
  const Handle type(H5Aget_type(attr.get()), H5Tclose);
  const Handle space(H5Aget_space(attr.get()), H5Sclose);
  if (!type.ok() || !space.ok()) refuse(where, std::string("attribute ") + name + " cannot be inspected");
  // Exactly one element is accepted: a scalar or a one-element simple dataspace.
  if (H5Sget_simple_extent_npoints(space.get()) != 1) {
    refuse(where, std::string("attribute ") + name + " does not hold exactly one value");
  }
  // The class goes back to the caller, which decides which classes it accepts.
  type_class = H5Tget_class(type.get());
  return attr;
}

// An integer attribute within 32 bits.
std::int64_t int_attribute(hid_t obj, const char* name, const std::string& where) {
  H5T_class_t cls = H5T_NO_CLASS;
  const Handle attr = open_attribute(obj, name, where, cls);
  if (cls != H5T_INTEGER) refuse(where, std::string("attribute ") + name + " is not an integer");
  long long value = 0;
  // Any integer width in the file is read converted to long long, so the range can be checked
  // before narrowing.
  if (H5Aread(attr.get(), H5T_NATIVE_LLONG, &value) < 0) {
    refuse(where, std::string("attribute ") + name + " cannot be read");
  }
  if (value < -kInt32Max || value > kInt32Max) {
    refuse(where, std::string("attribute ") + name + " is " + std::to_string(value));
  }
  return value;
}

// A count: an integer attribute, not negative.
std::int32_t count_attribute(hid_t obj, const char* name, const std::string& where) {
  // Negative values are refused, so the result lies from 0 to 2147483647.
  const std::int64_t v = int_attribute(obj, name, where);
  if (v < 0) refuse(where, std::string("attribute ") + name + " is " + std::to_string(v));
  return static_cast<std::int32_t>(v);
}

double real_attribute(hid_t obj, const char* name, const std::string& where) {
  H5T_class_t cls = H5T_NO_CLASS;
  const Handle attr = open_attribute(obj, name, where, cls);
  // An integer attribute is accepted too; the read converts it to double.
  if (cls != H5T_FLOAT && cls != H5T_INTEGER) refuse(where, std::string("attribute ") + name + " is not a number");
  double value = 0.0;
  if (H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &value) < 0) {
    refuse(where, std::string("attribute ") + name + " cannot be read");
  }
  return value;
}

// Nine significant digits: 0.1 prints as '0.1' and 1e20 as '1e+20'.
std::string number_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

// Checks the element class and the rank of a dataset; its extents.
std::vector<hsize_t> dataset_shape(hid_t dset, H5T_class_t cls, int rank, const std::string& path) {
  const Handle type(H5Dget_type(dset), H5Tclose);
  if (!type.ok()) refuse(path, "cannot be inspected");
  if (H5Tget_class(type.get()) != cls) {
    refuse(path, cls == H5T_FLOAT     ? "does not hold reals"
                 : cls == H5T_INTEGER ? "does not hold integers"
                                      : "is not a compound dataset");
  }
  const Handle space(H5Dget_space(dset), H5Sclose);
  if (!space.ok()) refuse(path, "has no dataspace");
  const int ndims = H5Sget_simple_extent_ndims(space.get());
  // A dataset of any other rank is refused, so callers can index dims[0] to dims[rank-1] without a
  // further check.
  if (ndims != rank) {
    refuse(path, "has " + std::to_string(ndims) + " dimensions, " + std::to_string(rank) + " are needed");
  }
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank), 0);
  if (H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0) refuse(path, "has no extent");
  return dims;
}

// Larger extents are accepted and only a shortfall is refused: a dataset of 8 entries where 10 are
// needed gives 'holds 8 entries, 10 are needed'.
void need_extent(hsize_t have, std::int64_t need, const std::string& path, const std::string& what) {
  if (have < static_cast<hsize_t>(need)) {
    refuse(path, "holds " + std::to_string(have) + " " + what + ", " + std::to_string(need) + " are needed");
  }
}

// Reads the first n elements of a one-dimensional dataset through the memory type.
void read_first(hid_t dset, hid_t mem_type, std::int64_t n, void* buffer, const std::string& path) {
  // A count of zero or less reads nothing and leaves the buffer as it is.
  if (n <= 0) return;
  const Handle file_space(H5Dget_space(dset), H5Sclose);
  // Selects elements 0 to n-1 of the file's first dimension into a contiguous memory space of n
  // elements, so any extra entries in the file are ignored.
  const hsize_t start[1] = {0};
  const hsize_t count[1] = {static_cast<hsize_t>(n)};
  const Handle mem_space(H5Screate_simple(1, count, nullptr), H5Sclose);
  if (!file_space.ok() || !mem_space.ok() ||
      H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
      H5Dread(dset, mem_type, mem_space.get(), file_space.get(), H5P_DEFAULT, buffer) < 0) {
    refuse(path, "cannot be read");
  }
}

// A one-dimensional dataset of reals with at least n entries, first n read.
std::vector<double> read_reals(hid_t loc, const std::string& name, std::int64_t n, const std::string& where) {
  const std::string path = child_path(where, name);
  const Handle d = open_object(loc, name, H5I_DATASET, where);
  // Class, rank and extent are checked before the vector of n is allocated, so a count the dataset
  // cannot hold is refused instead of allocated.
  need_extent(dataset_shape(d.get(), H5T_FLOAT, 1, path)[0], n, path, "entries");
  std::vector<double> v(static_cast<std::size_t>(n));
  read_first(d.get(), H5T_NATIVE_DOUBLE, n, v.data(), path);
  // Each entry must be finite; the message counts entries from 1.
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (!std::isfinite(v[k])) refuse(path, "entry " + std::to_string(k + 1) + " is not a finite number");
  }
  return v;
}

// The compound member `field` of a dataset, checked for its class.
hid_t member_type(hid_t file_type, const char* field, H5T_class_t cls, const std::string& path, Handle& keep) {
  // The member is found by name, so the member order in the file and any other members do not
  // matter.
  const int index = H5Tget_member_index(file_type, field);
  if (index < 0) refuse(path, std::string("has no member ") + field);
  // The member type stays open in the caller's Handle; the returned id is usable only while that
  // Handle lives.
  keep = Handle(H5Tget_member_type(file_type, static_cast<unsigned>(index)), H5Tclose);
  if (!keep.ok() || H5Tget_class(keep.get()) != cls) {
    refuse(path, std::string("member ") + field +
                     (cls == H5T_FLOAT     ? " is not a real"
                      : cls == H5T_INTEGER ? " is not an integer"
                                           : " is not a string"));
  }
  return keep.get();
}

// The first n values of one numeric member, read by its name.
template <typename T>
std::vector<T> read_member(hid_t dset, hid_t file_type, const char* field, H5T_class_t cls, hid_t native,
                           std::int64_t n, const std::string& path) {
  Handle mtype;
  member_type(file_type, field, cls, path, mtype);
  // A compound memory type that holds only this member, at offset 0 and sized to T: the read then
  // picks just that member out of each record, by name, into a packed array of T.
  const Handle mem(H5Tcreate(H5T_COMPOUND, sizeof(T)), H5Tclose);
  if (!mem.ok() || H5Tinsert(mem.get(), field, 0, native) < 0) refuse(path, "cannot be read");
  std::vector<T> out(static_cast<std::size_t>(n));
  read_first(dset, mem.get(), n, out.data(), path);
  return out;
}

// The first n values of one fixed-length string member, blank-padded to at
// least `length` characters (a NUL ends a string).
std::vector<std::string> read_string_member(hid_t dset, hid_t file_type, const char* field, std::size_t length,
                                            std::int64_t n, const std::string& path) {
  Handle mtype;
  member_type(file_type, field, H5T_STRING, path, mtype);
  // Only fixed-length strings are read; a variable-length member is refused.
  if (H5Tis_variable_str(mtype.get()) != 0)
    refuse(path, std::string("member ") + field + " is not a fixed-length string");
  const std::size_t file_size = H5Tget_size(mtype.get());
  // Bounds the size of one string slot, and with it the size of the buffer of n slots.
  if (file_size > kMaxPathType)
    refuse(path, std::string("member ") + field + " holds " + std::to_string(file_size) + " characters");
  // Each slot takes the larger of the wanted length and the file length: with file strings of 10
  // characters and a wanted length of 40, every slot is 40 characters.
  const std::size_t size = std::max(length, file_size);
  const Handle mem = h5::string_member_memory_type(mtype.get(), field, size);
  if (!mem.ok()) refuse(path, "cannot be read");
  // The buffer starts all blanks before the read fills it.
  std::vector<char> raw(static_cast<std::size_t>(n) * size, ' ');
  read_first(dset, mem.get(), n, raw.data(), path);
  return h5::fixed_strings(raw, n, size);
}

// ---------------------------------------------------------------- the model

// The internal index of a user node number of model m: thermal nodes only.
class NodeFinder {
 public:
  // The model's thermal nodes are the internal indices after dir(kDirThermalNodes, m) up to
  // dir(kDirThermalNodes, m + 1), clamped to 1 and to the array's size; 10 and 25 give indices 11
  // to 25. Fluid node numbers are kept only as keys, to tell a fluid node from an unknown number.
  explicit NodeFinder(std::int32_t m) {
    const Mat<std::int32_t> dir = model_directory();
    const std::int64_t nt = gar_thermalnodenums.size();
    const std::int64_t t_last = std::min<std::int64_t>(dir(kDirThermalNodes, m + 1), nt);
    for (std::int64_t i = std::max<std::int64_t>(dir(kDirThermalNodes, m), 0) + 1; i <= t_last; ++i) {
      // emplace keeps the first index when a user number appears twice.
      thermal_.emplace(gar_thermalnodenums(i), static_cast<std::int32_t>(i));
    }
    const std::int64_t f_last = std::min<std::int64_t>(dir(kDirFluidNodes, m + 1), gar_fluidnodenums.size());
    for (std::int64_t f = std::max<std::int64_t>(dir(kDirFluidNodes, m), 0) + 1; f <= f_last; ++f) {
      fluid_.emplace(gar_fluidnodenums(f), 0);
    }
  }
  // 0: not a node of the model; -1: a fluid node.
  std::int32_t find(std::int32_t number) const {
    // The thermal map is checked first, so a number found in both maps gives its thermal index.
    const auto it = thermal_.find(number);
    if (it != thermal_.end()) return it->second;
    return fluid_.count(number) != 0 ? -1 : 0;
  }

 private:
  // User node number to internal thermal index.
  std::unordered_map<std::int32_t, std::int32_t> thermal_;
  // User fluid node numbers; every mapped value is 0.
  std::unordered_map<std::int32_t, std::int32_t> fluid_;
};

std::string model_label(std::int32_t m) {
  // A number outside the list of model names is shown as '#' followed by the number.
  if (m >= 1 && m <= gar_modelnames.size()) return std::string(text_trimmed(gar_modelnames(m).view()));
  return "#" + std::to_string(m);
}

// Returns only a positive index; otherwise throws a Refusal of severity 4 that names the entry
// (counted from 1) and says whether the number is a fluid node or no thermal node of the model.
std::int32_t resolve_node(std::int32_t model, std::int32_t number, const std::string& dataset, std::size_t entry) {
  const NodeFinder finder(model);
  const std::int32_t index = finder.find(number);
  if (index > 0) return index;
  Refusal r;
  r.headline = "Node number not in model";
  r.object = dataset;
  r.detail = "entry " + std::to_string(entry + 1) + ": node " + std::to_string(number) +
             (index < 0 ? " is a fluid node of model " : " is not a thermal node of model ") + model_label(model);
  r.number = 4;
  r.routine = "(acds)createnodemap";
  throw r;
}

// createnodemap: the first `count` node numbers of a dataset as internal
// thermal node indices.
// Nothing is allocated for the count before the dataset is known to hold it.
std::vector<std::int32_t> node_map(hid_t loc, const std::string& name, std::int32_t count, std::int32_t model,
                                   const std::string& where) {
  // A count of zero returns an empty map before the dataset is opened, so the dataset need not
  // exist then.
  if (count <= 0) return {};
  const std::string path = child_path(where, name);
  const Handle d = open_object(loc, name, H5I_DATASET, where);
  need_extent(dataset_shape(d.get(), H5T_INTEGER, 1, path)[0], count, path, "entries");
  std::vector<std::int32_t> map(static_cast<std::size_t>(count), 0);
  read_first(d.get(), H5T_NATIVE_INT32, count, map.data(), path);
  // One finder serves every entry of the dataset.
  const NodeFinder finder(model);
  for (std::size_t k = 0; k < map.size(); ++k) {
    const std::int32_t number = map[k];
    map[k] = finder.find(number);
    // resolve_node repeats the failed look-up only to throw the refusal with its fluid-node or
    // unknown-node message.
    if (map[k] <= 0) resolve_node(model, number, path, k);
  }
  return map;
}

// GetModelReference: the model that a submodel path names relative to the
// parent; `object` is where the path stands in the file (for the message).
std::int32_t model_reference(std::int32_t parent, std::string_view path, const std::string& object) {
  // The trimmed path goes to LSMINT with a ':' appended, so 'SUB1' is searched as 'SUB1:'.
  const std::string text = std::string(text_trimmed(path)) + ":";
  const Mat<std::int32_t> dir = model_directory();
  // The search range is the directory's kDirSubtree entry of column 1, or 0 when the directory has
  // no columns.
  const std::int32_t total = dir.cols() >= 1 ? dir(kDirSubtree, 1) : 0;
  std::int32_t position = 1;
  std::int32_t submodel = 0;
  std::int32_t status = 0;
  LSMINT(dir, total, 0, parent, gar_modelnames.vec(), text, static_cast<std::int32_t>(text.size()), position, submodel,
         status);
  // A nonzero status, or a submodel outside 1 to the number of model names, stops the run at once
  // through stop_with_frame rather than a Refusal.
  if (status != 0 || submodel < 1 || submodel > gar_modelnames.size()) {
    stop_with_frame("(acds)GetModelReference", "Submodel path names no submodel of the model",
                    object + ": the path \"" + shown(text_trimmed(path)) + "\" names no single submodel below model " +
                        model_label(parent));
  }
  return submodel;
}

// The model of a NodePairs path: this model when blank.
std::int32_t path_model(std::int32_t model, const std::string& path, const std::string& object) {
  // An empty or all-blank path keeps the record's node in the model being built.
  return text_trim_len(path) == 0 ? model : model_reference(model, path, object);
}

// A time-dependent Values dataset: [times][count] (or [times][count][bands]).
Handle open_values(hid_t loc, const std::string& name, std::int32_t times, std::int32_t count, std::int32_t bands,
                   const std::string& where) {
  const std::string path = child_path(where, name);
  Handle d = open_object(loc, name, H5I_DATASET, where);
  // Rank 2 when bands is negative, else rank 3; with 5 times, 3 conductors and 4 bands the dataset
  // must be at least [5][3][4], and larger extents are accepted.
  const std::vector<hsize_t> dims = dataset_shape(d.get(), H5T_FLOAT, bands < 0 ? 2 : 3, path);
  need_extent(dims[0], times, path, "time rows");
  need_extent(dims[1], count, path, bands < 0 ? "entries per row" : "conductors per row");
  if (bands >= 0) need_extent(dims[2], bands, path, "band values per conductor");
  return d;
}

// Declared ahead because build_node and build_children call each other.
void build_node(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node, int depth);

void build_children(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node, int depth) {
  // A model group without Submodels simply has no children.
  if (!hard_link_exists(location, "Submodels", where)) return;
  const std::string sub_path = child_path(where, "Submodels");
  const Handle subs = open_object(location, "Submodels", H5I_GROUP, where);
  H5G_info_t info;
  if (H5Gget_info(subs.get(), &info) < 0) refuse(sub_path, "cannot be listed");
  // Members are visited in increasing name order, which fixes the order of node.children.
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    // The first call, with no buffer, gives the name length; the second fills a buffer one
    // character longer to hold the terminating NUL, which resize then drops.
    const ssize_t len = H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (len < 0) refuse(sub_path, "member " + std::to_string(i + 1) + " has no name");
    std::string name(static_cast<std::size_t>(len) + 1, '\0');
    if (H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT) < 0) {
      refuse(sub_path, "member " + std::to_string(i + 1) + " has no name");
    }
    name.resize(static_cast<std::size_t>(len));
    // Messages use the printable form of the name, while the node keeps the raw one.
    const std::string member_path = child_path(sub_path, shown(name));
    if (name.size() > kAcdsModelNameLength) {
      refuse(member_path, "the submodel name is longer than " + std::to_string(kAcdsModelNameLength) + " characters");
    }
    // The root is depth 0, so the recursion stops at 100 levels of Submodels.
    if (depth + 1 > kMaxModelDepth) refuse(member_path, "model groups are nested more than 100 levels deep");
    H5L_info_t link;
    if (H5Lget_info_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, &link, H5P_DEFAULT) < 0) {
      refuse(member_path, "cannot be inspected");
    }
    if (link.type != H5L_TYPE_HARD) refuse(member_path, "is a link to another place, not a model group");
    const Handle member(H5Oopen_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT), close_object);
    if (!member.ok()) refuse(member_path, "cannot be opened");
    if (H5Iget_type(member.get()) != H5I_GROUP) refuse(member_path, "is not a group");
    // The child joins the tree before it is built, so if its build throws, it is freed along with
    // the rest of the tree.
    auto child = std::make_unique<AcdsModelNode>();
    child->name = name;
    AcdsModelNode& c = *child;
    node.children.push_back(std::move(child));
    // The group name is read as a submodel path relative to the parent model.
    const std::int32_t child_model = model_reference(model, name, member_path);
    build_node(member.get(), member_path, child_model, c, depth + 1);
  }
}

// CreateRadiativeConductorMaps: the GR conductor and the two nodes of every
// NodePairs record. The maps are sized only once the dataset holds the count.
void build_radiative_maps(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node) {
  // The maps are emptied first, so a zero count leaves them empty.
  node.radCondIndexMap.clear();
  node.radCondNodeIMap.clear();
  node.radCondNodeJMap.clear();
  if (node.radCondCount <= 0) return;
  const std::string name = "ModelData/TimeDependent/RadiativeConductors/NodePairs";
  const std::string path = child_path(where, name);
  const Handle d = open_object(location, name, H5I_DATASET, where);
  // The record count is checked before any member is read or any map is sized.
  need_extent(dataset_shape(d.get(), H5T_COMPOUND, 1, path)[0], node.radCondCount, path, "records");
  const Handle type(H5Dget_type(d.get()), H5Tclose);
  if (!type.ok()) refuse(path, "cannot be inspected");
  // Each member is read by name; a blank path stands for the model being built (path_model).
  const auto paths_i =
      read_string_member(d.get(), type.get(), "relativeSubmodelPathI", kAcdsPathLength, node.radCondCount, path);
  const auto paths_j =
      read_string_member(d.get(), type.get(), "relativeSubmodelPathJ", kAcdsPathLength, node.radCondCount, path);
  const auto numbers_i = read_member<std::int32_t>(d.get(), type.get(), "nodeNumberI", H5T_INTEGER, H5T_NATIVE_INT32,
                                                   node.radCondCount, path);
  const auto numbers_j = read_member<std::int32_t>(d.get(), type.get(), "nodeNumberJ", H5T_INTEGER, H5T_NATIVE_INT32,
                                                   node.radCondCount, path);

  const auto n = static_cast<std::size_t>(node.radCondCount);
  node.radCondIndexMap.assign(n, 0);
  node.radCondNodeIMap.assign(n, 0);
  node.radCondNodeJMap.assign(n, 0);
  const Mat<std::int32_t> dir = model_directory();
  // Conductor indices above first_gr and up to last_gr belong to this model.
  const std::int64_t first_gr = dir(kDirRadiative, model);
  const std::int64_t last_gr = dir(kDirRadiative, model + 1);
  const CompactStoreView store;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t mi = path_model(model, paths_i[k], path);
    const std::int32_t mj = path_model(model, paths_j[k], path);
    const std::int32_t ni = resolve_node(mi, numbers_i[k], path + " (nodeNumberI)", k);
    const std::int32_t nj = resolve_node(mj, numbers_j[k], path + " (nodeNumberJ)", k);
    std::int32_t found = 0;
    // The radiative section of node ni is searched only when ni lies within the store; the first
    // entry whose neighbour is nj and whose conductor lies in the model's range is taken.
    if (ni <= store.nodes()) {
      for (const PcsEntry e : store.section(ni, kSectionRadiative)) {
        if (e.neighbour == nj && e.conductor > first_gr && e.conductor <= last_gr) {
          found = e.conductor;
          break;
        }
      }
    }
    // When there is no such conductor, or it lies beyond the conductor array, the run stops at
    // once.
    if (found == 0 || found > gar_radiativeconds.size()) {
      stop_with_frame("(acds)CreateRadiativeConductorMaps", "No radiative conductor of the model between the nodes",
                      path + " record " + std::to_string(k + 1) + ": node " + std::to_string(numbers_i[k]) + " of " +
                          model_label(mi) + " and node " + std::to_string(numbers_j[k]) + " of " + model_label(mj) +
                          " are joined by no GR conductor that model " + model_label(model) + " defines");
    }
    node.radCondIndexMap[k] = found;
    node.radCondNodeIMap[k] = ni;
    node.radCondNodeJMap[k] = nj;
  }
}

// The time axis of case types 2 to 4: at least one time, finite, increasing.
void read_time_axis(hid_t mission, const std::string& mission_path, AcdsModelNode& node) {
  // A count attribute already excludes negatives; 0 is refused here.
  node.numberOfTimes = count_attribute(mission, "numberOfTimes", mission_path);
  if (node.numberOfTimes < 1) refuse(mission_path, "attribute numberOfTimes is 0, at least one time is needed");
  node.times = read_reals(mission, "Times", node.numberOfTimes, mission_path);
  // Times must rise strictly: 0, 10, 10 is refused at entry 3.
  for (std::size_t k = 1; k < node.times.size(); ++k) {
    if (!(node.times[k] > node.times[k - 1])) {
      refuse(child_path(mission_path, "Times"), "entry " + std::to_string(k + 1) + " (" + number_text(node.times[k]) +
                                                    ") is not after the entry before it (" +
                                                    number_text(node.times[k - 1]) + ")");
    }
  }
}

// The orbit arcs of case type 3, each field read by its name.
void read_orbit_arcs(hid_t mission, const std::string& mission_path, AcdsModelNode& node) {
  // At least one arc is needed.
  node.numberOfArcs = count_attribute(mission, "numberOfArcs", mission_path);
  if (node.numberOfArcs < 1) refuse(mission_path, "attribute numberOfArcs is 0, at least one arc is needed");
  const std::string path = child_path(mission_path, "OrbitalArcTimes");
  const Handle d = open_object(mission, "OrbitalArcTimes", H5I_DATASET, mission_path);
  need_extent(dataset_shape(d.get(), H5T_COMPOUND, 1, path)[0], node.numberOfArcs, path, "records");
  const Handle ftype(H5Dget_type(d.get()), H5Tclose);
  if (!ftype.ok()) refuse(path, "cannot be inspected");
  const char* fields[4] = {"start", "startFirst", "endFirst", "endAll"};
  std::vector<double> rows[4];
  // Each field is read by name into its own row, and the rows are then combined per arc.
  for (int f = 0; f < 4; ++f) {
    rows[f] =
        read_member<double>(d.get(), ftype.get(), fields[f], H5T_FLOAT, H5T_NATIVE_DOUBLE, node.numberOfArcs, path);
  }
  node.orbitalArcTimes.resize(static_cast<std::size_t>(node.numberOfArcs));
  for (std::size_t k = 0; k < node.orbitalArcTimes.size(); ++k) {
    OrbitArc& a = node.orbitalArcTimes[k];
    a = {rows[0][k], rows[1][k], rows[2][k], rows[3][k]};
    const std::string tag = "arc " + std::to_string(k + 1);
    if (!std::isfinite(a.start) || !std::isfinite(a.startFirst) || !std::isfinite(a.endFirst) ||
        !std::isfinite(a.endAll)) {
      refuse(path, tag + " holds a time that is not a finite number");
    }
    // The first orbit must have a positive length; the other times of an arc are not compared
    // here.
    if (!(a.endFirst > a.startFirst)) {
      refuse(path, tag + ": its first orbit (" + number_text(a.startFirst) + " to " + number_text(a.endFirst) +
                       ") has no length");
    }
  }
}

// SetMissionData: the case type and what the case type needs of the mission.
void read_mission(hid_t location, const std::string& where, AcdsModelNode& node) {
  const std::string mission_path = child_path(where, "Mission");
  const Handle mission = open_object(location, "Mission", H5I_GROUP, where);
  // Type 0 reads no more than the mission, type 1 adds the counts and static loads, and types 2 to
  // 4 also read a time axis and the time-dependent data (see build_node).
  const std::int64_t type = int_attribute(mission.get(), "analysisCaseType", mission_path);
  // An unknown type stops the run at once through stop_with_frame rather than a Refusal.
  if (type < 0 || type > 4) {
    stop_with_frame("(acds)SetMissionData", "Unknown analysis case type",
                    mission_path + ": attribute analysisCaseType is " + std::to_string(type) + ", 0 to 4 are known");
  }
  node.analysisCaseType = static_cast<std::int32_t>(type);
  if (type >= 2) read_time_axis(mission.get(), mission_path, node);
  if (type == 3) {
    read_orbit_arcs(mission.get(), mission_path, node);
  } else if (type == 4) {
    node.numberOfWavebands = count_attribute(mission.get(), "numberOfWavebands", mission_path);
    // numberOfWavebands + 1 entries are needed, so 3 wavebands need 4; the sum is formed in 64
    // bits.
    node.wavebands = read_reals(mission.get(), "Wavebands", node.numberOfWavebands + std::int64_t{1}, mission_path);
  } else if (type == 2) {
    node.period = real_attribute(mission.get(), "period", mission_path);
    // Written with ! so that a NaN period is refused together with the other bad values.
    if (!std::isfinite(node.period) || !(node.period > 0.0)) {
      refuse(mission_path, "attribute period is " + number_text(node.period) + ", it must be greater than 0");
    }
  }
}

// The count attributes of the node list and of the five time-dependent groups.
void read_counts(hid_t location, const std::string& where, AcdsModelNode& node) {
  const std::string td = "ModelData/TimeDependent/";
  {
    // The NodeList handle closes at the end of this block; node_map opens the dataset again.
    const Handle d = open_object(location, "ModelData/NodeList", H5I_DATASET, where);
    node.nodeListCount = count_attribute(d.get(), "count", child_path(where, "ModelData/NodeList"));
  }
  // One count per load group, in the order of kLoadGroups.
  for (std::size_t q = 0; q < 4; ++q) {
    const std::string name = td + kLoadGroups[q];
    const Handle g = open_object(location, name, H5I_GROUP, where);
    node.loadCount[q] = count_attribute(g.get(), "count", child_path(where, name));
  }
  const std::string name = td + "RadiativeConductors";
  const Handle g = open_object(location, name, H5I_GROUP, where);
  node.radCondCount = count_attribute(g.get(), "count", child_path(where, name));
}

// The node list and the four static datasets, kept open for the static load.
void open_static_loads(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node) {
  // The node map is built from case type 1 on. A zero count returns before the static datasets are
  // opened, and static_load_tree skips such a node.
  node.nodeListMap = node_map(location, "ModelData/NodeList", node.nodeListCount, model, where);
  if (node.nodeListCount <= 0) return;
  for (std::size_t q = 0; q < 4; ++q) {
    const std::string name = std::string("ModelData/Static/") + kLoadGroups[q];
    const std::string path = child_path(where, name);
    // The static datasets stay open in the node for acds_staticload, which does the actual read.
    Handle d = open_object(location, name, H5I_DATASET, where);
    need_extent(dataset_shape(d.get(), H5T_FLOAT, 1, path)[0], node.nodeListCount, path, "entries");
    node.staticData[q] = std::move(d);
    node.staticPath[q] = path;
  }
}

// AllocateTimeSlices: two rows of every time-dependent quantity.
void allocate_time_slices(AcdsModelNode& node) {
  // Each time-dependent quantity gets a lower and an upper row, filled later by load_time_slices.
  for (std::size_t q = 0; q < 4; ++q) {
    node.lower[q].assign(static_cast<std::size_t>(node.loadCount[q]), 0.0);
    node.upper[q].assign(static_cast<std::size_t>(node.loadCount[q]), 0.0);
  }
  const auto n = static_cast<std::size_t>(node.radCondCount);
  if (node.analysisCaseType == 4) {
    // Waveband conductors are stored conductor by conductor: band b of conductor k is entry k *
    // bands + b.
    const std::size_t words = n * static_cast<std::size_t>(node.numberOfWavebands);
    node.radCondBandLower.assign(words, 0.0);
    node.radCondBandUpper.assign(words, 0.0);
    node.bandWork.assign(static_cast<std::size_t>(node.numberOfWavebands), 0.0);
  } else {
    node.radCondLower.assign(n, 0.0);
    node.radCondUpper.assign(n, 0.0);
  }
}

// The node maps, the radiative-conductor maps and the Values datasets of the
// time-dependent loads and conductors (case types 2 to 4); their slices are
// sized once every extent is known to hold the counts.
void open_time_dependent(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node) {
  const std::string td = "ModelData/TimeDependent/";
  for (std::size_t q = 0; q < 4; ++q) {
    // The node maps of the four load groups, then the conductor maps, are built before any Values
    // dataset is opened.
    node.loadNodeMap[q] = node_map(location, td + kLoadGroups[q] + "/Nodes", node.loadCount[q], model, where);
  }
  build_radiative_maps(location, where, model, node);
  for (std::size_t q = 0; q < 4; ++q) {
    // An empty load group needs no Values dataset.
    if (node.loadCount[q] <= 0) continue;
    const std::string name = td + kLoadGroups[q] + "/Values";
    node.loadValues[q] = open_values(location, name, node.numberOfTimes, node.loadCount[q], -1, where);
    node.loadValuesPath[q] = child_path(where, name);
  }
  if (node.radCondCount > 0) {
    // Only case type 4 opens a three-dimensional Values dataset.
    const int bands = node.analysisCaseType == 4 ? node.numberOfWavebands : -1;
    const std::string name = td + "RadiativeConductors/Values";
    node.radCondValues = open_values(location, name, node.numberOfTimes, node.radCondCount, bands, where);
    node.radCondValuesPath = child_path(where, name);
  }
  // Slices are allocated last, once every extent has been checked against the counts.
  allocate_time_slices(node);
}

// SetupModelTree: one model group and, below it, its children.
void build_node(hid_t location, const std::string& where, std::int32_t model, AcdsModelNode& node, int depth) {
  // The steps follow the case type read from Mission: counts and static loads from type 1 on,
  // time-dependent data from type 2 on, and children for every type.
  node.modelNumber = model;
  node.where = where;
  read_mission(location, where, node);
  if (node.analysisCaseType >= 1) {
    read_counts(location, where, node);
    open_static_loads(location, where, model, node);
  }
  if (node.analysisCaseType >= 2) open_time_dependent(location, where, model, node);
  build_children(location, where, model, node, depth);
}

// ---------------------------------------------------------------- reads during the run

[[noreturn]] void row_read_failed(const std::string& path, const char* routine) {
  // Severity 1 goes to fatal_message; the function is declared not to return.
  fatal_message("Cannot read ACD dataset@@Dataset: " + path + "<NL>ACD file: " + trimmed_file_name() + "@", 1, routine);
}

// "Node 3 in main model": the location of a node as messages give it.
std::string node_location(std::int32_t index) {
  // MESBLD receives a 300-character text that starts with '@'; the result is taken from the third
  // character on and trimmed.
  std::string text = "@" + std::string(299, ' ');
  MESBLD(index, text);
  return std::string(text_trimmed(std::string_view(text).substr(2)));
}

// A heat load or conductor value that is not a finite number ends the run
// where it is read; `what` names the dataset's row and entry and the node.
[[noreturn]] void value_not_finite(const char* routine, const std::string& what) {
  // Severity 4 and number 2 are passed to SETERX.
  SETERX("ACD value is not a finite number@Reading the ACD heat loads and radiative conductors@ACD file name: " +
             trimmed_file_name() + "@Dataset: " + what,
         4, 2, routine);
  end_run(1);  // not reached: severity 4 ends the run
}

std::string row_text(const AcdsModelNode& node, std::int32_t row) {
  // Rows are counted from 0 but shown from 1, and the time is added when the row lies within the
  // read times: row 0 with a first time of 0 gives 'time row 1 (time 0)'.
  const auto r = static_cast<std::size_t>(row);
  return "time row " + std::to_string(row + 1) +
         (r < node.times.size() ? " (time " + number_text(node.times[r]) + ")" : std::string());
}

// Row `row` of a [times][count] (bands < 0) or [times][count][bands] dataset.
void read_row(const Handle& dset, const std::string& path, std::int32_t row, std::int32_t count, std::int32_t bands,
              double* out) {
  // When there is nothing to read, the slice is left unchanged.
  if (count <= 0 || bands == 0) return;
  const char* routine = bands < 0 ? "(acds)Load2DDatasetRowDble" : "(acds)Load3DTdDatasetRowDble";
  const QuietErrors quiet;
  const Handle file_space(H5Dget_space(dset.get()), H5Sclose);
  // The file selection starts at [row][0][0] and spans 1 x count (x bands); for a two-dimensional
  // dataset only the first two entries are used, since its dataspace has rank 2.
  const hsize_t start[3] = {static_cast<hsize_t>(row), 0, 0};
  const hsize_t extent[3] = {1, static_cast<hsize_t>(count), static_cast<hsize_t>(std::max(bands, 0))};
  const hsize_t mem_extent[2] = {static_cast<hsize_t>(count), static_cast<hsize_t>(std::max(bands, 0))};
  // Memory holds count values, or count x bands values in conductor order, matching the slice
  // layout of allocate_time_slices.
  const Handle mem_space(H5Screate_simple(bands < 0 ? 1 : 2, mem_extent, nullptr), H5Sclose);
  if (!file_space.ok() || !mem_space.ok() ||
      H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
      H5Dread(dset.get(), H5T_NATIVE_DOUBLE, mem_space.get(), file_space.get(), H5P_DEFAULT, out) < 0) {
    // A failed read ends the run, naming the dataset's path.
    row_read_failed(path, routine);
  }
  // Counted only after a successful read.
  ++state().row_reads;
}

// Reads the lower (row index - 1) or upper (row index) rows of every quantity;
// every value must be a finite number.
void read_rows(AcdsModelNode& node, std::int32_t row, bool upper) {
  // Each load row is read whole and then scanned; the first value that is not finite ends the run,
  // naming its node.
  for (std::size_t q = 0; q < 4; ++q) {
    std::vector<double>& slice = upper ? node.upper[q] : node.lower[q];
    read_row(node.loadValues[q], node.loadValuesPath[q], row, node.loadCount[q], -1, slice.data());
    for (std::size_t k = 0; k < slice.size(); ++k) {
      if (!std::isfinite(slice[k])) {
        value_not_finite("(acds)Load2DDatasetRowDble", node.loadValuesPath[q] + ", " + row_text(node, row) +
                                                           ", entry " + std::to_string(k + 1) + ": " +
                                                           node_location(node.loadNodeMap[q][k]));
      }
    }
  }
  const bool bands = node.analysisCaseType == 4;
  // Picks the band or the plain conductor slice, lower or upper, as the case type and the side
  // require.
  std::vector<double>& slice =
      bands ? (upper ? node.radCondBandUpper : node.radCondBandLower) : (upper ? node.radCondUpper : node.radCondLower);
  read_row(node.radCondValues, node.radCondValuesPath, row, node.radCondCount, bands ? node.numberOfWavebands : -1,
           slice.data());
  // At least 1, so the division below is defined; with 4 bands, slot 9 is conductor 3 (k = 2),
  // band 2.
  const std::size_t per_conductor = bands ? static_cast<std::size_t>(std::max(node.numberOfWavebands, 1)) : 1;
  for (std::size_t w = 0; w < slice.size(); ++w) {
    if (std::isfinite(slice[w])) continue;
    const std::size_t k = w / per_conductor;
    value_not_finite(bands ? "(acds)Load3DTdDatasetRowDble" : "(acds)Load2DDatasetRowDble",
                     node.radCondValuesPath + ", " + row_text(node, row) + ", entry " + std::to_string(k + 1) +
                         (bands ? " band " + std::to_string(w % per_conductor + 1) : std::string()) +
                         ": the conductor from " + node_location(node.radCondNodeIMap[k]) + " to " +
                         node_location(node.radCondNodeJMap[k]));
  }
}

// Swapping exchanges buffers without copying; every pair is swapped, including the pair the case
// type leaves empty.
void swap_slices(AcdsModelNode& node) {
  for (std::size_t q = 0; q < 4; ++q) node.lower[q].swap(node.upper[q]);
  node.radCondLower.swap(node.radCondUpper);
  node.radCondBandLower.swap(node.radCondBandUpper);
}

// Index i means the lower slice holds row i-1 and the upper slice row i (rows counted from 0).
// From loaded index 3 to 4, the old upper row 3 becomes the lower and only row 4 is read. From 3
// to 2, the old lower row 2 becomes the upper and only row 1 is read. Any other jump, or no loaded
// index, reads both rows.
void load_time_slices(std::int32_t i, AcdsModelNode& node) {
  const std::int32_t l = node.loadedTimeIndex;
  // With a single time, both slices hold row 0.
  const std::int32_t upper_row = node.numberOfTimes == 1 ? 0 : i;
  // The same index needs no read.
  if (i == l) return;
  if (l >= 1 && i == l + 1) {
    swap_slices(node);
    read_rows(node, upper_row, true);
  } else if (l >= 1 && i == l - 1) {
    swap_slices(node);
    read_rows(node, i - 1, false);
  } else {
    read_rows(node, i - 1, false);
    read_rows(node, upper_row, true);
  }
  node.loadedTimeIndex = i;
}

// The global heat-source array of quantity q; a q matching none of the first three constants gives
// the solar array.
Vec<double> heat_sources(std::size_t q) {
  switch (q) {
    case kAcdsAlbedo: return gar_thermalnodeheatsourcesalbedo.vec();
    case kAcdsPlanet: return gar_thermalnodeheatsourcesplanet.vec();
    case kAcdsRemainder: return gar_thermalnodeheatsourcesother.vec();
    default: return gar_thermalnodeheatsourcessolar.vec();
  }
}

void update_waveband_conductors(AcdsModelNode& node, double f) {
  // Added to both node temperatures before the grey-body call.
  const double tabs = GLOR.TABS;
  const auto bands = static_cast<std::size_t>(node.numberOfWavebands);
  for (std::size_t k = 0; k < static_cast<std::size_t>(node.radCondCount); ++k) {
    for (std::size_t b = 0; b < bands; ++b) {
      const double lo = node.radCondBandLower[k * bands + b];
      const double hi = node.radCondBandUpper[k * bands + b];
      // Band values are interpolated with the time fraction; with one time, only the lower row is
      // used.
      node.bandWork[b] = node.numberOfTimes == 1 ? lo : lo + (hi - lo) * f;
    }
    const double ti = gar_thermalnodetemps(node.radCondNodeIMap[k]) + tabs;
    const double tj = gar_thermalnodetemps(node.radCondNodeJMap[k]) + tabs;
    // The conductor value is replaced, not added to.
    gar_radiativeconds(node.radCondIndexMap[k]) =
        RadCondPiecewiseGreyBody(ti, tj, node.numberOfWavebands, node.wavebands, node.bandWork);
  }
}

void dynamic_update_tree(AcdsModelNode& node, bool steady) {
  const std::int32_t type = node.analysisCaseType;
  // A steady solver leaves heat loads untouched and updates only case type 4, whose conductors
  // depend on the node temperatures. A transient solver updates loads and conductors for case
  // types 2 to 4. Types 0 and 1 are skipped here, but their children are still visited.
  if (type >= 2 && (!steady || type == 4)) {
    std::int32_t i = 1;
    double f = 0.0;
    // Index and fraction come from the solution time GLOR.TIMEM.
    acds_time_interp_params(node, GLOR.TIMEM, i, f);
    load_time_slices(i, node);
    if (!steady) {
      for (std::size_t q = 0; q < 4; ++q) {
        const Vec<double> q_node = heat_sources(q);
        const std::vector<std::int32_t>& map = node.loadNodeMap[q];
        const std::vector<double>& lo = node.lower[q];
        const std::vector<double>& hi = node.upper[q];
        // Linear interpolation: lower 10, upper 20 and fraction 0.25 give 12.5. A node listed
        // twice in a map gets the later value.
        for (std::size_t k = 0; k < map.size(); ++k) q_node(map[k]) = lo[k] + (hi[k] - lo[k]) * f;
      }
    }
    if (type == 4) {
      update_waveband_conductors(node, f);
    } else {
      // Conductors are overwritten with their interpolated values in the same way.
      for (std::size_t k = 0; k < node.radCondIndexMap.size(); ++k) {
        gar_radiativeconds(node.radCondIndexMap[k]) =
            node.radCondLower[k] + (node.radCondUpper[k] - node.radCondLower[k]) * f;
      }
    }
  }
  for (const auto& child : node.children) dynamic_update_tree(*child, steady);
}

void static_load_tree(AcdsModelNode& node) {
  if (node.nodeListCount > 0) {
    // One work vector serves all four quantities, since each is nodeListCount long.
    std::vector<double> work(static_cast<std::size_t>(node.nodeListCount));
    for (std::size_t q = 0; q < 4; ++q) {
      {
        const QuietErrors quiet;
        try {
          // The dataset is read again on each call; a read failure, thrown as a Refusal by
          // read_first, is turned into the run-ending read message.
          read_first(node.staticData[q].get(), H5T_NATIVE_DOUBLE, node.nodeListCount, work.data(), node.staticPath[q]);
        } catch (const Refusal&) {
          row_read_failed(node.staticPath[q], "(acds)staticloadtree");
        }
      }
      for (std::size_t k = 0; k < work.size(); ++k) {
        if (!std::isfinite(work[k])) {
          value_not_finite("(acds)staticloadtree", node.staticPath[q] + ", entry " + std::to_string(k + 1) + ": " +
                                                       node_location(node.nodeListMap[k]));
        }
      }
      const Vec<double> q_node = heat_sources(q);
      // The static value replaces the node's heat source.
      for (std::size_t k = 0; k < work.size(); ++k) q_node(node.nodeListMap[k]) = work[k];
    }
  }
  // Children are loaded after their parent, so a node listed by both gets the child's value.
  for (const auto& child : node.children) static_load_tree(*child);
}

}  // namespace

// ---------------------------------------------------------------- interface

void acds_open(std::string_view model_name) {
  // An open file is closed first, so a second call replaces the tree.
  acds_close();
  State& s = state();
  // The file name is the trimmed model name plus '.acd', cut to kAcdsFileNameLength and
  // blank-padded: 'VORN_SAT' gives 'VORN_SAT.acd'.
  std::string name = std::string(text_trimmed(model_name)) + ".acd";
  if (name.size() > kAcdsFileNameLength) name.resize(kAcdsFileNameLength);
  s.file_name = text_padded(name, kAcdsFileNameLength);
  const std::string file_name(text_trimmed(s.file_name));
  // The fractional-power table is built before the first solution.
  (void)black_body_table(0);
  // A FIFO would hold the open up for ever: refused by name first.
  if (is_not_regular_file(file_name)) {
    fatal_message(not_regular_file_text("Analysis-case file", file_name, "Initialising ACD Solution Manager"), 2,
                  "(acds)OpenFile");
  }
  Handle file;
  {
    // Read only: the run's own lock keeps runs apart, the library's is not needed.
    const QuietErrors quiet;
    h5::clear_system_error();
    const Handle fapl = h5::file_access_without_library_lock();
    // When the access property list cannot be made, the default list is used.
    file = Handle(H5Fopen(file_name.c_str(), H5F_ACC_RDONLY, fapl.ok() ? fapl.get() : H5P_DEFAULT), H5Fclose);
  }
  if (!file.ok()) {
    // The failure text, when there is one, is added to both forms of the message.
    const std::string reason = h5::failure_reason();
    fatal_message("Cannot open ACD file@Initialising ACD Solution Manager@ACD file name: " + file_name + "@" + reason,
                  2, "(acds)OpenFile",
                  "Cannot open ACD file " + file_name + (reason.empty() ? std::string() : ": " + reason));
  }
  auto root = std::make_unique<AcdsModelNode>();
  // The root's name is the model name as given, cut to kAcdsModelNameLength.
  root->name = model_name.substr(0, std::min(model_name.size(), kAcdsModelNameLength));
  try {
    const QuietErrors quiet;
    // The root is model 1 at the file's root group, at depth 0.
    build_node(file.get(), "/", 1, *root, 0);
  } catch (const Refusal& r) {
    // The partial tree is dropped before the file, and both are dropped before the fatal message.
    root.reset();
    file.reset();
    fatal_message(r.headline + "@Initialising ACD Solution Manager@ACD file name: " + file_name + "@" + r.object +
                      ": " + r.detail,
                  r.number, r.routine);
  } catch (const std::bad_alloc&) {
    // Counts that the file's extents allow but memory does not.
    root.reset();
    file.reset();
    // Counts that pass the extent checks can still ask for more memory than there is; this case
    // ends the run with severity 3.
    fatal_message("Inconsistent ACD file@Initialising ACD Solution Manager@ACD file name: " + file_name +
                      "@/: the file's data is too large to be held",
                  3, "(acds)SetupModelTree");
  }
  // The state takes the file and the tree only after a complete build.
  s.file = std::move(file);
  s.root = std::move(root);
}

void acds_close() {
  State& s = state();
  const QuietErrors quiet;
  s.root.reset();  // closes the datasets before the file
  s.file.reset();
}

void acds_staticload() {
  State& s = state();
  // Does nothing while no tree has been built.
  if (s.root) static_load_tree(*s.root);
}

void acds_dynamicupdate() {
  State& s = state();
  if (!s.root) return;
  const std::string_view solver = cc_text(GLOC.SOLVER);
  // Any solver text whose first two characters are 'SS' counts as steady.
  const bool steady = solver.size() >= 2 && solver.substr(0, 2) == "SS";
  dynamic_update_tree(*s.root, steady);
}

void acds_time_interp_params(const AcdsModelNode& node, double timem, std::int32_t& index, double& fraction) {
  // Index 1 and fraction 0 are the answer when there are fewer than two times, or when the times
  // have not been read in full.
  index = 1;
  fraction = 0.0;
  const std::int32_t n = node.numberOfTimes;
  if (n <= 1 || node.times.size() < static_cast<std::size_t>(n)) return;
  // A time that is not finite ends the run with severity 2.
  if (!std::isfinite(timem)) {
    fatal_message("Solution time is not a finite number@Interpolating the ACD heat loads@ACD file name: " +
                      trimmed_file_name() + "@",
                  2, "(acds)GetTimeInterpParams");
  }
  const double t1 = node.times.front();
  const double tn = node.times[static_cast<std::size_t>(n) - 1];
  double te = timem;
  // Case type 2 folds the time into one period after t1: with t1 = 0 and a period of 100, 250
  // becomes 50 and -30 becomes 70, while a time from t1 to t1 + period stays as it is.
  if (node.analysisCaseType == 2) {
    const double p = node.period;
    if (timem < t1) {
      te = t1 + p - std::fmod(t1 - timem, p);
    } else if (timem > t1 + p) {
      te = t1 + std::fmod(timem - t1, p);
    }
  } else if (node.analysisCaseType == 3) {
    // Case type 3 maps the time through the orbit arcs with TIMIN1.
    te = TIMIN1(node.orbitalArcTimes, std::span<const double>(node.times.data(), static_cast<std::size_t>(n)), timem);
  }
  // At or before the first time, the answer is index 1 and fraction 0; after the last time, it is
  // the last interval at fraction 1.
  if (te <= t1) return;
  if (te > tn) {
    index = n - 1;
    fraction = 1.0;
    return;
  }
  // The first time at or after te closes the interval: with times 0, 10, 20 and te = 15, j is 3,
  // the index 2 and the fraction 0.5. The index is the 1-based lower time, as load_time_slices
  // expects.
  for (std::int32_t j = 2; j <= n; ++j) {
    const double hi = node.times[static_cast<std::size_t>(j) - 1];
    if (hi >= te) {
      const double lo = node.times[static_cast<std::size_t>(j) - 2];
      index = j - 1;
      fraction = (te - lo) / (hi - lo);
      return;
    }
  }
  // Reached only when no time is at or after te.
  index = n - 1;
  fraction = 1.0;
}

void acds_register_seams() {
  // The hook opens the file and then applies the static loads.
  run_setup_hooks().acds_open_and_load = [](std::string_view model_name) {
    acds_open(model_name);
    acds_staticload();
  };
  // The frame closes the file through this seam.
  frame_seams().acd_close = acds_close;
}

const AcdsModelNode* acds_main_model() { return state().root.get(); }
// A view into the state's padded name, valid until the name changes.
std::string_view acds_file_name() { return state().file_name; }
// True from a successful acds_open until acds_close.
bool acds_file_is_open() { return state().file.ok(); }
std::int64_t acds_row_reads() { return state().row_reads; }

// Also clears the name and the read counter, which acds_close keeps.
void acds_reset_for_tests() {
  acds_close();
  state().file_name.clear();
  state().row_reads = 0;
}

}  // namespace tna
