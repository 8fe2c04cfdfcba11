/*
 * Reads the real arrays and table descriptors of model groups from an analysis-case HDF5 file in
 * two passes. acda_size_arrays opens the file, lets check_tree walk every model group under the
 * Submodels groups to total the values and descriptor words, and closes it again. acda_open then
 * opens the file for loading, and acda_movenextsubmodel keeps a stack of open groups that follows
 * the model's submodels by level. acda_getarraydata reads the current group's arrays and refuses
 * more than the sizing pass counted, and acda_updatearraypointers writes their positions into the
 * model's array information list. All of these share one State, which also keeps the last refusal
 * so that the loading pass does not report it again.
 */
#include "store/acd_arrays.hpp"

#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <utility>

#include "frame/fatal.hpp"
#include "frame/files.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "frame/run_end.hpp"
#include "runtime/hdf5_handles.hpp"
#include "runtime/text.hpp"
#include "store/load_seams.hpp"
#include "store/run_setup.hpp"

namespace tna {

namespace {

// Upper bound of every count and position handed out as a 32-bit integer; sums are kept in 64 bits
// and checked against it.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Deepest nesting of model groups and most model groups that the file may hold.
constexpr int kMaxModelDepth = 100;
// Both limits are checked by check_tree, and going past either refuses the whole file.
constexpr std::int64_t kMaxModelGroups = 100000;
// Longest "arrayName" string type that is read.
constexpr std::size_t kMaxNameType = 255;
// Longest name shown in a message.
constexpr std::size_t kMaxShownName = 60;

// ---------------------------------------------------------------- HDF5 helpers

using h5::close_object;
using h5::Handle;
using h5::QuietErrors;

// A file refused: the object at fault and what is wrong with it.
struct Refusal {
  std::string object;
  std::string detail;
};

// Refusals travel as exceptions from the readers below up to check_tree, acda_open or
// acda_getarraydata, which decide whether they drop the group, the file or the run.
[[noreturn]] void refuse(const std::string& object, const std::string& detail) { throw Refusal{object, detail}; }

// A file refused as a whole (a tree too deep or too large, counts beyond 32
// bits); any other refusal concerns one model group.
struct FileRefusal : Refusal {};

// FileRefusal derives from Refusal, so every handler that must let it through has to catch it
// before catching Refusal.
[[noreturn]] void refuse_file(const std::string& object, const std::string& detail) {
  throw FileRefusal{{object, detail}};
}

// A name from the file as it may appear in a message.
std::string shown(std::string_view name) {
  std::string out;
  for (const char c : name.substr(0, kMaxShownName)) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII become '?', so a name from the file cannot put control
    // characters into a message; for example, "ab\ncd" shows as "ab?cd".
    out.push_back(u >= 32 && u < 127 ? c : '?');
  }
  // A name longer than 60 characters shows its first 60 followed by "...", so a 61-character name
  // shows as 63 characters.
  if (name.size() > kMaxShownName) out += "...";
  return out;
}

std::string child_path(const std::string& parent, std::string_view name) {
  // The root is "/", so its children read "/ModelData" rather than "//ModelData".
  return (parent == "/" ? std::string("/") : parent + "/") + std::string(name);
}

// True when a link of that (constant) name exists in the group; only hard
// links are followed, so nothing outside the file is ever opened.
bool hard_link_exists(hid_t loc, const char* name, const std::string& where) {
  // A negative answer means the look-up failed, which is not the same as a missing link, and it
  // refuses the group.
  const htri_t exists = H5Lexists(loc, name, H5P_DEFAULT);
  if (exists < 0) refuse(where, std::string("cannot look for \"") + name + "\"");
  if (exists == 0) return false;
  H5L_info_t info;
  if (H5Lget_info(loc, name, &info, H5P_DEFAULT) < 0) refuse(child_path(where, name), "cannot be inspected");
  // Soft and external links are refused here instead of being followed.
  if (info.type != H5L_TYPE_HARD) refuse(child_path(where, name), "is a link to another place, not an object");
  return true;
}

// Opens an object that must exist as the given kind.
Handle open_object(hid_t loc, const char* name, H5I_type_t kind, const std::string& where) {
  const std::string path = child_path(where, name);
  // The handle closes the object when it leaves scope, including when refuse throws just below.
  Handle h(H5Oopen(loc, name, H5P_DEFAULT), close_object);
  if (!h.ok()) refuse(path, "cannot be opened");
  // H5Oopen opens any kind of object, so the kind is checked here.
  if (H5Iget_type(h.get()) != kind) refuse(path, kind == H5I_GROUP ? "is not a group" : "is not a dataset");
  return h;
}

// An integer attribute: present, of an integer type, one value, 0 .. 2^31 - 1.
std::int64_t count_attribute(hid_t obj, const char* name, const std::string& where) {
  const htri_t exists = H5Aexists(obj, name);
  // A failed existence check (a negative answer) is also reported as a missing attribute.
  if (exists <= 0) refuse(where, std::string("attribute ") + name + " is missing");
  const Handle attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
  if (!attr.ok()) refuse(where, std::string("attribute ") + name + " cannot be opened");
  const Handle type(H5Aget_type(attr.get()), H5Tclose);
  if (!type.ok() || H5Tget_class(type.get()) != H5T_INTEGER) {
    refuse(where, std::string("attribute ") + name + " is not an integer");
  }
  const Handle space(H5Aget_space(attr.get()), H5Sclose);
  if (!space.ok() || H5Sget_simple_extent_npoints(space.get()) != 1) {
    refuse(where, std::string("attribute ") + name + " does not hold exactly one value");
  }
  long long value = 0;
  // Any integer width in the file is converted to long long, so a 64-bit value beyond 32 bits
  // reaches the range check below instead of being cut.
  if (H5Aread(attr.get(), H5T_NATIVE_LLONG, &value) < 0) {
    refuse(where, std::string("attribute ") + name + " cannot be read");
  }
  if (value < 0 || value > kInt32Max) refuse(where, std::string("attribute ") + name + " is " + std::to_string(value));
  return value;
}

// Rank-1 extent of a dataset, refusing other ranks.
std::int64_t extent_1d(hid_t dset, const std::string& path) {
  const Handle space(H5Dget_space(dset), H5Sclose);
  if (!space.ok()) refuse(path, "has no dataspace");
  if (H5Sget_simple_extent_ndims(space.get()) != 1) refuse(path, "is not one-dimensional");
  hsize_t dims[1] = {0};
  H5Sget_simple_extent_dims(space.get(), dims, nullptr);
  // The extent is capped at 2^31, which still compares as larger than any count the attributes
  // allow (at most 2^31 - 1) and keeps later arithmetic small.
  return static_cast<std::int64_t>(std::min<hsize_t>(dims[0], static_cast<hsize_t>(kInt32Max) + 1));
}

// Reads the first n elements of a dataset through the memory type. The type
// conversion buffer is sized to the read (the library's default of 1 MiB,
// cleared on every read, would dominate the cost of the small reads here).
void read_first(hid_t dset, hid_t mem_type, std::int64_t n, void* buffer, const std::string& path) {
  // Nothing is read for a zero or negative count, so the null data pointer of an empty vector is
  // never passed on.
  if (n <= 0) return;
  const Handle file_space(H5Dget_space(dset), H5Sclose);
  const hsize_t start[1] = {0};
  const hsize_t count[1] = {static_cast<hsize_t>(n)};
  const Handle mem_space(H5Screate_simple(1, count, nullptr), H5Sclose);
  const Handle file_type(H5Dget_type(dset), H5Tclose);
  const Handle transfer(H5Pcreate(H5P_DATASET_XFER), H5Pclose);
  if (!file_space.ok() || !mem_space.ok() || !file_type.ok() || !transfer.ok()) refuse(path, "cannot be read");
  // Each element needs room for the wider of the file type and the memory type during the
  // conversion.
  const std::size_t element = std::max(H5Tget_size(file_type.get()), H5Tget_size(mem_type));
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(n, 4096)) * element;
  // Example: 10 doubles of 8 bytes give 80 bytes, and 100000 give 4096 * 8 = 32768 bytes; the size
  // is never below one element, nor above 1 MiB unless one element is larger than that.
  const std::size_t size = std::clamp<std::size_t>(wanted, element, std::max<std::size_t>(element, 1u << 20));
  // Only the first n elements are selected, so a dataset longer than the count, which the callers
  // allow, is read only in part.
  if (H5Pset_buffer(transfer.get(), size, nullptr, nullptr) < 0 ||
      H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
      H5Dread(dset, mem_type, mem_space.get(), file_space.get(), transfer.get(), buffer) < 0) {
    refuse(path, "cannot be read");
  }
}

// ---------------------------------------------------------------- one model group

struct ArrayRecord {
  // The name is stored as fixed-width text; read_group_arrays keeps every accepted name at most
  // kAcdArrayNameLength - 1 characters long.
  FixedText<kAcdArrayNameLength> name;
  std::int32_t type = 0;
  // The number of reals the array takes in ArrayData; for a table this is its dependent values
  // plus its points.
  std::int32_t size = 0;
  // Set only for 2- and 3-variable tables; it stays 0 for real arrays.
  std::int32_t words = 0;  // descriptor words
  // dims and d are copies of the file's values clamped to ±(2^31 - 1); the checks themselves use
  // the unclamped values.
  std::int32_t dims = 0;
  std::int32_t d[3] = {0, 0, 0};
};

// One group's arrays after the checks: values and words are the group's attributes, which the
// checks require to equal the sums over the records.
struct GroupArrays {
  std::int64_t values = 0;  // numberOfArrayValues
  std::int64_t words = 0;   // numberOfArrayIndexValues
  std::vector<ArrayRecord> records;
  std::vector<double> data;  // the first `values` reals, when read
  // Set for a table whose numberOfDimensions is neither 2 nor 3; the group's descriptor words are
  // then left unchecked.
  bool unsupported_table = false;
};

// Descriptor length of a table, 0 for another number of variables.
std::int64_t descriptor_length(std::int64_t n, std::int64_t d1, std::int64_t d2) {
  // Example: two variables with d1 = 3 need 3 * 3 + 6 = 15 words, the count that
  // acda_table_descriptor emits.
  if (n == 2) return 3 * d1 + 6;
  // Example: d1 = 2 and d2 = 3 need 3 * 2 * 4 + 7 = 31 words.
  if (n == 3) return 3 * d1 * (d2 + 1) + 7;
  return 0;
}

// The integer members of every record, read by their names into one memory
// record of 64-bit integers (other members and their order do not matter).
std::vector<std::array<long long, 6>> int_members(hid_t dset, hid_t file_type, const char* const (&members)[6],
                                                  std::int64_t n, const std::string& path) {
  // Memory record of six long longs; H5Dread matches compound members by name, so the file may
  // hold them in any order and alongside other members.
  const Handle mem(H5Tcreate(H5T_COMPOUND, sizeof(std::array<long long, 6>)), H5Tclose);
  if (!mem.ok()) refuse(path, "cannot be read");
  for (std::size_t k = 0; k < 6; ++k) {
    const int index = H5Tget_member_index(file_type, members[k]);
    if (index < 0) refuse(path, std::string("has no member ") + members[k]);
    const Handle mtype(H5Tget_member_type(file_type, static_cast<unsigned>(index)), H5Tclose);
    if (!mtype.ok() || H5Tget_class(mtype.get()) != H5T_INTEGER) {
      refuse(path, std::string("member ") + members[k] + " is not an integer");
    }
    // Member k goes at byte offset k * 8 of the memory record, which is slot k of the array.
    if (H5Tinsert(mem.get(), members[k], k * sizeof(long long), H5T_NATIVE_LLONG) < 0) refuse(path, "cannot be read");
  }
  // A count near 2^31 can throw bad_alloc here; acda_open and acda_getarraydata turn that into a
  // refusal.
  std::vector<std::array<long long, 6>> out(static_cast<std::size_t>(n));
  read_first(dset, mem.get(), n, out.data(), path);
  return out;
}

// The names of every record, each blank-padded to its significant length.
std::vector<std::string> name_member(hid_t dset, hid_t file_type, std::int64_t n, const std::string& path) {
  const char* member = "arrayName";
  const int index = H5Tget_member_index(file_type, member);
  if (index < 0) refuse(path, "has no member arrayName");
  const Handle mtype(H5Tget_member_type(file_type, static_cast<unsigned>(index)), H5Tclose);
  if (!mtype.ok() || H5Tget_class(mtype.get()) != H5T_STRING || H5Tis_variable_str(mtype.get()) != 0) {
    refuse(path, "member arrayName is not a fixed-length string");
  }
  const std::size_t file_size = H5Tget_size(mtype.get());
  // A string type wider than 255 characters is refused before a buffer of n times its width is
  // made.
  if (file_size > kMaxNameType) refuse(path, "member arrayName holds " + std::to_string(file_size) + " characters");
  // The memory width is at least the fixed name length, so a name that is too long arrives in full
  // and is refused by its length instead of being silently cut.
  const std::size_t size = std::max(kAcdArrayNameLength, file_size);
  const Handle mem = h5::string_member_memory_type(mtype.get(), member, size);
  if (!mem.ok()) refuse(path, "cannot be read");
  // The buffer is blank-filled so that any unwritten tail reads as padding.
  std::vector<char> raw(static_cast<std::size_t>(n) * size, ' ');
  read_first(dset, mem.get(), n, raw.data(), path);
  std::vector<std::string> out = h5::fixed_strings(raw, n, size);
  for (std::string& name : out) name = std::string(text_trimmed(name));
  return out;
}

// Reads and checks the arrays of one model group; values only when asked.
GroupArrays read_group_arrays(hid_t group, const std::string& where, bool read_values) {
  GroupArrays ga;
  // A group without ModelData, or without Arrays, simply has no arrays: the empty result counts as
  // zero.
  if (!hard_link_exists(group, "ModelData", where)) return ga;
  const std::string md_path = child_path(where, "ModelData");
  const Handle md = open_object(group, "ModelData", H5I_GROUP, where);
  if (!hard_link_exists(md.get(), "Arrays", md_path)) return ga;
  const std::string arrays_path = child_path(md_path, "Arrays");
  const Handle arrays = open_object(md.get(), "Arrays", H5I_GROUP, md_path);

  ga.values = count_attribute(arrays.get(), "numberOfArrayValues", arrays_path);
  ga.words = count_attribute(arrays.get(), "numberOfArrayIndexValues", arrays_path);
  const std::int64_t n = count_attribute(arrays.get(), "numberOfArrays", arrays_path);
  // With no arrays, both totals must be zero as well, and ArrayInformation is then not needed.
  if (n == 0) {
    if (ga.values != 0 || ga.words != 0) {
      refuse(arrays_path, "numberOfArrays is 0, but numberOfArrayValues is " + std::to_string(ga.values) +
                              " and numberOfArrayIndexValues " + std::to_string(ga.words));
    }
    return ga;
  }

  // The information records.
  const std::string info_path = child_path(arrays_path, "ArrayInformation");
  if (!hard_link_exists(arrays.get(), "ArrayInformation", arrays_path)) refuse(info_path, "is missing");
  const Handle info = open_object(arrays.get(), "ArrayInformation", H5I_DATASET, arrays_path);
  const Handle info_type(H5Dget_type(info.get()), H5Tclose);
  if (!info_type.ok() || H5Tget_class(info_type.get()) != H5T_COMPOUND) refuse(info_path, "is not a compound dataset");
  const std::int64_t records = extent_1d(info.get(), info_path);
  // More records than numberOfArrays are allowed; the extra records are never read.
  if (records < n) {
    refuse(info_path, "holds " + std::to_string(records) + " records, numberOfArrays is " + std::to_string(n));
  }
  const std::vector<std::string> names = name_member(info.get(), info_type.get(), n, info_path);
  const char* const members[6] = {"arrayType", "size", "numberOfDimensions", "dimension1", "dimension2", "dimension3"};
  const std::vector<std::array<long long, 6>> columns = int_members(info.get(), info_type.get(), members, n, info_path);

  std::int64_t size_sum = 0;
  std::int64_t word_sum = 0;
  std::set<std::string> seen;
  ga.records.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Messages number the records from 1.
    const std::string tag = "record " + std::to_string(i + 1) + " (" + shown(names[k]) + ")";
    ArrayRecord& r = ga.records[k];
    // One character of the fixed text is kept back, so the longest accepted name is
    // kAcdArrayNameLength - 1 characters.
    if (names[k].size() > kAcdArrayNameLength - 1) {
      refuse(info_path, tag + ": the name is longer than " + std::to_string(kAcdArrayNameLength - 1) + " characters");
    }
    if (names[k].empty()) refuse(info_path, tag + ": the name is blank");
    // Names must be unique within a group because acda_updatearraypointers matches records to the
    // model's arrays by name.
    if (!seen.insert(names[k]).second) refuse(info_path, tag + ": the name is given twice");
    r.name = names[k];
    const std::int64_t type = columns[k][0];
    const std::int64_t size = columns[k][1];
    const std::int64_t dims = columns[k][2];
    if (type != kAcdRealArray && type != kAcdTableArray)
      refuse(info_path, tag + ": arrayType is " + std::to_string(type));
    if (size < 0 || size > kInt32Max) refuse(info_path, tag + ": size is " + std::to_string(size));
    r.type = static_cast<std::int32_t>(type);
    r.size = static_cast<std::int32_t>(size);
    // size_sum cannot overflow 64 bits: there are at most 2^31 records, each of at most 2^31 - 1
    // values.
    size_sum += size;
    for (int j = 0; j < 3; ++j) {
      const std::int64_t d = columns[k][static_cast<std::size_t>(3 + j)];
      r.d[j] = static_cast<std::int32_t>(std::clamp<std::int64_t>(d, -kInt32Max, kInt32Max));
    }
    r.dims = static_cast<std::int32_t>(std::clamp<std::int64_t>(dims, -kInt32Max, kInt32Max));
    // Real arrays need nothing more; only tables carry descriptor words.
    if (type != kAcdTableArray) continue;
    if (dims != 2 && dims != 3) {
      // Refused when the arrays are generated (the run stops there).
      ga.unsupported_table = true;
      continue;
    }
    // dependent is the product of the dimensions and points is their sum.
    std::int64_t dependent = 1;
    std::int64_t points = 0;
    for (int j = 0; j < dims; ++j) {
      const std::int64_t d = columns[k][static_cast<std::size_t>(3 + j)];
      if (d < 1 || d > kInt32Max) {
        refuse(info_path, tag + ": dimension" + std::to_string(j + 1) + " is " + std::to_string(d));
      }
      // The product stops at 2^40 instead of overflowing; any allowed size (at most 2^31 - 1) then
      // fails the comparison below.
      dependent = dependent > (std::int64_t{1} << 40) / d ? (std::int64_t{1} << 40) : dependent * d;
      points += d;
    }
    // Example: a two-variable table with dimension1 = 3 and dimension2 = 4 needs 3 * 4 = 12
    // dependent values plus 3 + 4 = 7 points, so its size must be 19.
    if (size != dependent + points) {
      refuse(info_path, tag + ": size is " + std::to_string(size) + ", the table's points need " +
                            std::to_string(dependent + points));
    }
    // The clamped r.d values are used here; they equal the file's values because those were
    // range-checked above.
    const std::int64_t words = descriptor_length(dims, r.d[0], r.d[1]);
    if (words > kInt32Max) refuse(info_path, tag + ": the table needs " + std::to_string(words) + " descriptor words");
    r.words = static_cast<std::int32_t>(words);
    word_sum += words;
  }
  // The totals are compared only after every record has passed, so a bad record is reported before
  // any mismatch of the totals.
  if (size_sum != ga.values) {
    refuse(arrays_path, "the array sizes add up to " + std::to_string(size_sum) + ", numberOfArrayValues is " +
                            std::to_string(ga.values));
  }
  // With an unsupported table the word total cannot be known, so it is not compared; loading stops
  // the run for that group instead.
  if (!ga.unsupported_table && word_sum != ga.words) {
    refuse(arrays_path, "the tables need " + std::to_string(word_sum) +
                            " descriptor words, numberOfArrayIndexValues is " + std::to_string(ga.words));
  }

  // The values.
  if (ga.values > 0) {
    const std::string data_path = child_path(arrays_path, "ArrayData");
    if (!hard_link_exists(arrays.get(), "ArrayData", arrays_path)) refuse(data_path, "is missing");
    const Handle data = open_object(arrays.get(), "ArrayData", H5I_DATASET, arrays_path);
    const Handle data_type(H5Dget_type(data.get()), H5Tclose);
    if (!data_type.ok() || H5Tget_class(data_type.get()) != H5T_FLOAT) refuse(data_path, "does not hold reals");
    const std::int64_t extent = extent_1d(data.get(), data_path);
    // A longer ArrayData is allowed; only its first numberOfArrayValues reals are read.
    if (extent < ga.values) {
      refuse(data_path,
             "holds " + std::to_string(extent) + " values, numberOfArrayValues is " + std::to_string(ga.values));
    }
    // The sizing pass skips this read and checks only the dataset's kind and extent.
    if (read_values) {
      ga.data.resize(static_cast<std::size_t>(ga.values));
      read_first(data.get(), H5T_NATIVE_DOUBLE, ga.values, ga.data.data(), data_path);
    }
  }
  return ga;
}

// ---------------------------------------------------------------- module state

struct WalkNode {
  std::string name;
  // The level given to acda_movenextsubmodel; 0 for the root.
  std::int32_t level = 0;
  // -1 when the submodel is not in the file or cannot be used as a model group.
  hid_t group = -1;      // the file itself for the root
  // Opened at the first child look-up and kept for the node's later children.
  hid_t submodels = -1;  // its "Submodels" group, once opened
  std::string where;     // path in the file, for messages
  // When this is not empty, loading this node ends the run with this reason.
  std::string unusable;  // why a member of that name is no model group
};

struct State {
  // Blank-padded to kAcdFileNameLength and trimmed wherever it is shown.
  std::string file_name;
  // -1 while no file is open for loading, including after an open that failed or was refused.
  hid_t file = -1;
  // Stack of open groups from the root (the file itself) down to the current submodel.
  std::vector<WalkNode> walk;
  // Totals found by check_tree at the last successful open.
  std::int64_t total_values = 0;
  std::int64_t total_words = 0;
  // Set by acda_getnumberofarrayvalues; from then on the loading pass may not deliver more than
  // the sized counts.
  bool sized = false;
  std::int64_t sized_values = 0;
  std::int64_t sized_words = 0;
  // Totals already handed out by acda_getarraydata, used for the undelivered counts and for the
  // check against the sized counts.
  std::int64_t delivered_values = 0;
  std::int64_t delivered_words = 0;
  bool too_large = false;            // the sizing pass refused the arrays as too many
  std::vector<ArrayRecord> records;  // of the current submodel
  std::string last_report;           // the last refusal, not repeated
};

State& state() {
  // One process-wide state, built at first use.
  static State s;
  return s;
}

// Reports a refused or unreadable file once: the same report again (the
// loading pass after the sizing pass) is not repeated.
void report_once(const std::string& text, int kind, int number, std::string_view routine,
                 std::string_view line_problem = {}) {
  State& s = state();
  // The same text as the last report is dropped, so the loading pass does not repeat a refusal
  // already given in the sizing pass.
  if (text == s.last_report) return;
  s.last_report = text;
  // The line problem defaults to the full text.
  ERRNEW(text, kind, number, routine, line_problem.empty() ? std::string_view(text) : line_problem);
}

// A path of the file as a message shows it: a very long one (a deep tree)
// keeps its beginning and its end.
std::string shown_path(const std::string& path) {
  constexpr std::size_t kHead = 60;
  constexpr std::size_t kTail = 140;
  // Example: a path of 300 characters shows its first 60 characters, then "...", then its last
  // 140.
  if (path.size() <= kHead + kTail) return path;
  return path.substr(0, kHead) + "..." + path.substr(path.size() - kTail);
}

std::string refusal_text(const Refusal& r, std::string_view action) {
  // The parts are joined by '@', as in the other messages of this file: the heading, the action,
  // the file name, then the object and what is wrong with it.
  return "Inconsistent array data in ACD file@" + std::string(action) +
         "@ACD file name: " + std::string(text_trimmed(state().file_name)) + "@" + shown_path(r.object) + ": " +
         r.detail;
}

void close_node(WalkNode& node, bool root) {
  if (node.submodels >= 0) H5Gclose(node.submodels);
  // The root's group is the file id itself, which acda_close closes with H5Fclose.
  if (!root && node.group >= 0) H5Oclose(node.group);
  node.submodels = -1;
  node.group = -1;
}

void close_walk() {
  State& s = state();
  // Nodes are closed from the deepest up, so a child is closed before its parent; index 0 is the
  // root.
  for (std::size_t i = s.walk.size(); i-- > 0;) close_node(s.walk[i], i == 0);
  s.walk.clear();
}

struct Totals {
  std::int64_t values = 0;
  std::int64_t words = 0;
  std::int64_t groups = 0;
};

// Sums the arrays of a model group and of every group below it. A group
// whose arrays are inconsistent, or a member of "Submodels" that is no model
// group, counts for nothing here: the loading pass refuses it when the model
// has that submodel, and a group the model lacks is never loaded.
void check_tree(hid_t group, const std::string& where, int depth, Totals& totals) {
  // The count rises before the depth check, so the 100001st group anywhere in the tree refuses the
  // file.
  if (++totals.groups > kMaxModelGroups) refuse_file(where, "the file holds more than 100000 model groups");
  if (depth > kMaxModelDepth) refuse_file(where, "model groups are nested more than 100 levels deep");
  // A group's own refusal is swallowed so the walk goes on; FileRefusal has to be caught first
  // because it is also a Refusal.
  try {
    const GroupArrays ga = read_group_arrays(group, where, false);
    totals.values += ga.values;
    totals.words += ga.words;
  } catch (const FileRefusal&) {
    throw;
  } catch (const Refusal&) {
  }
  // The sums are checked after each group, so they never grow far past 2^31 - 1 before the file is
  // refused.
  if (totals.values > kInt32Max || totals.words > kInt32Max) {
    refuse_file(where, "the file's arrays need more than 2147483647 values");
  }
  Handle subs;
  H5G_info_t info;
  try {
    if (!hard_link_exists(group, "Submodels", where)) return;
    subs = open_object(group, "Submodels", H5I_GROUP, where);
  } catch (const FileRefusal&) {
    throw;
  } catch (const Refusal&) {
    return;
  }
  // A Submodels group that cannot be listed quietly ends this branch.
  if (H5Gget_info(subs.get(), &info) < 0) return;
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    // Fallback name for messages, used when the link name cannot be read.
    std::string name = "#" + std::to_string(i + 1);
    const ssize_t len = H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (len > 0) {
      // The first call gave the length; this buffer leaves room for the terminating NUL, which
      // resize then drops.
      std::string buffer(static_cast<std::size_t>(len) + 1, '\0');
      H5Lget_name_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, buffer.data(), buffer.size(), H5P_DEFAULT);
      buffer.resize(static_cast<std::size_t>(len));
      name = shown(buffer);
    }
    const std::string member_path = child_path(child_path(where, "Submodels"), name);
    H5L_info_t link;
    // Soft and external links and members that are not groups are skipped and add nothing; the
    // loading pass refuses them only when the model uses that name.
    if (H5Lget_info_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, &link, H5P_DEFAULT) < 0 ||
        link.type != H5L_TYPE_HARD) {
      continue;
    }
    const Handle member(H5Oopen_by_idx(subs.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT), close_object);
    if (!member.ok() || H5Iget_type(member.get()) != H5I_GROUP) continue;
    // The recursion depth is bounded by the check at the top of check_tree.
    check_tree(member.get(), member_path, depth + 1, totals);
  }
}

// Opens the member of the parent's "Submodels" whose link name is `name`: -1
// when there is none; -1 and `unusable` set when there is one that is no
// model group of this file.
hid_t open_child(WalkNode& parent, const std::string& name, std::string& unusable) {
  // A parent that is itself missing from the file has no children in it either.
  if (parent.group < 0) return -1;
  if (parent.submodels < 0) {
    // Without a Submodels link the child is simply missing, with no unusable reason, so the
    // submodel loads nothing.
    if (H5Lexists(parent.group, "Submodels", H5P_DEFAULT) <= 0) return -1;
    H5L_info_t link;
    const hid_t subs = H5Lget_info(parent.group, "Submodels", &link, H5P_DEFAULT) < 0 || link.type != H5L_TYPE_HARD
                           ? -1
                           : H5Oopen(parent.group, "Submodels", H5P_DEFAULT);
    if (subs < 0 || H5Iget_type(subs) != H5I_GROUP) {
      if (subs >= 0) H5Oclose(subs);
      unusable = "is not a group of the file";
      return -1;
    }
    // Cached on the parent so that its later children do not reopen it; close_node closes it.
    parent.submodels = subs;
  }
  H5G_info_t info;
  if (H5Gget_info(parent.submodels, &info) < 0) {
    unusable = "its parent's Submodels cannot be listed";
    return -1;
  }
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    const ssize_t len =
        H5Lget_name_by_idx(parent.submodels, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    // Links whose names have another length are skipped before their names are fetched.
    if (len < 0 || static_cast<std::size_t>(len) != name.size()) continue;
    std::string buffer(static_cast<std::size_t>(len) + 1, '\0');
    H5Lget_name_by_idx(parent.submodels, ".", H5_INDEX_NAME, H5_ITER_INC, i, buffer.data(), buffer.size(), H5P_DEFAULT);
    buffer.resize(static_cast<std::size_t>(len));
    // Names are compared byte for byte, so case matters.
    if (buffer != name) continue;
    H5L_info_t link;
    if (H5Lget_info_by_idx(parent.submodels, ".", H5_INDEX_NAME, H5_ITER_INC, i, &link, H5P_DEFAULT) < 0 ||
        link.type != H5L_TYPE_HARD) {
      unusable = "is a link to another place, not a model group";
      return -1;
    }
    const hid_t child = H5Oopen_by_idx(parent.submodels, ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT);
    if (child < 0 || H5Iget_type(child) != H5I_GROUP) {
      if (child >= 0) H5Oclose(child);
      unusable = "is not a group";
      return -1;
    }
    return child;
  }
  // No member has that name: the submodel is missing, which is not the same as unusable.
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- interface

std::string acda_file_name(std::string_view model_name) {
  // Example: the model "M1" gives "M1.acd"; a result longer than kAcdFileNameLength is cut from
  // its end.
  std::string name = std::string(text_trimmed(model_name)) + ".acd";
  if (name.size() > kAcdFileNameLength) name.resize(kAcdFileNameLength);
  return name;
}

void acda_open(std::string_view model_name) {
  // Any earlier file and walk are dropped first, so acda_open may be called again without
  // acda_close.
  acda_close();
  State& s = state();
  const QuietErrors quiet;
  s.file_name = text_padded(acda_file_name(model_name), kAcdFileNameLength);
  // The totals start at zero so that a failed open leaves nothing to size or deliver.
  s.total_values = 0;
  s.total_words = 0;
  s.delivered_values = 0;
  s.delivered_words = 0;
  const std::string name(text_trimmed(s.file_name));
  // A FIFO would hold the open up for ever: refused by name first.
  if (is_not_regular_file(name)) {
    report_once(not_regular_file_text("Analysis-case file", name, "Initialising ACD Arrays Load"), 1, 2,
                "(acda)OpenFile");
    return;
  }
  // Read only: the run's own lock keeps runs apart, the library's is not needed.
  h5::clear_system_error();
  const h5::Handle fapl = h5::file_access_without_library_lock();
  const hid_t file = H5Fopen(name.c_str(), H5F_ACC_RDONLY, fapl.ok() ? fapl.get() : H5P_DEFAULT);
  // On failure s.file stays -1, so acda_getnumberofarrayvalues reports zeros and acda_getarraydata
  // delivers nothing.
  if (file < 0) {
    const std::string reason = h5::failure_reason();
    report_once("Cannot open ACD file@Initialising ACD Arrays Load@ACD file name: " + name + "@" + reason, 1, 2,
                "(acda)OpenFile", "Cannot open ACD file " + name + (reason.empty() ? std::string() : ": " + reason));
    return;
  }
  Totals totals;
  try {
    // The whole tree is checked before any group is loaded, so a file refused as a whole loads
    // nothing.
    check_tree(file, "/", 0, totals);
  } catch (const Refusal& r) {
    H5Fclose(file);
    report_once(refusal_text(r, "Initialising ACD Arrays Load"), 3, 3, "(acda)CheckArrays");
    return;
  } catch (const std::bad_alloc&) {
    H5Fclose(file);
    report_once(refusal_text({"/", "the array information is too large to be read"}, "Initialising ACD Arrays Load"), 3,
                3, "(acda)CheckArrays");
    return;
  }
  // A successful open forgets the last report, so a later failing open reports again.
  s.last_report.clear();
  s.file = file;
  s.total_values = totals.values;
  s.total_words = totals.words;
  WalkNode root;
  root.name = std::string(text_trimmed(model_name));
  root.level = 0;
  // The root node's group is the file id itself.
  root.group = file;
  root.where = "/";
  s.walk.push_back(std::move(root));
}

// The counts come from the last acda_open and are 0 after a failed open; the values handed out
// become the limits that acda_getarraydata enforces.
void acda_getnumberofarrayvalues(std::int32_t& descriptor_words, std::int32_t& real_values) {
  State& s = state();
  descriptor_words = 0;
  real_values = 0;
  if (s.file >= 0) {
    // check_tree refuses any total above 2^31 - 1, so these casts keep the values whole.
    descriptor_words = static_cast<std::int32_t>(s.total_words);
    real_values = static_cast<std::int32_t>(s.total_values);
  }
  s.sized = true;
  s.sized_words = descriptor_words;
  s.sized_values = real_values;
}

void acda_undelivered(std::int32_t& descriptor_words, std::int32_t& real_values) {
  const State& s = state();
  descriptor_words = 0;
  real_values = 0;
  if (!s.sized) return;
  // Example: with 100 values sized and 60 delivered, 40 remain; the result is never negative.
  descriptor_words = static_cast<std::int32_t>(std::max<std::int64_t>(s.sized_words - s.delivered_words, 0));
  real_values = static_cast<std::int32_t>(std::max<std::int64_t>(s.sized_values - s.delivered_values, 0));
}

void acda_close() {
  State& s = state();
  const QuietErrors quiet;
  // The walk's groups are closed before the file that holds them.
  close_walk();
  if (s.file >= 0) H5Fclose(s.file);
  s.file = -1;
  s.records.clear();
}

void acda_movenextsubmodel(std::string_view submodel_name, std::int32_t level) {
  State& s = state();
  if (s.file < 0 || s.walk.empty()) return;
  const QuietErrors quiet;
  // Back up to the node under which the new one goes.
  while (s.walk.size() > 1 && (level <= 0 || s.walk.back().level >= level)) {
    close_node(s.walk.back(), false);
    s.walk.pop_back();
  }
  // A level of 0 or less only returns the walk to the root.
  if (level <= 0) return;
  WalkNode node;
  node.name = std::string(text_trimmed(submodel_name));
  node.level = level;
  WalkNode& parent = s.walk.back();
  // The path is built even when the group is missing, because it serves the messages.
  node.where = child_path(child_path(parent.where, "Submodels"), shown(node.name));
  node.group = open_child(parent, node.name, node.unusable);
  s.walk.push_back(std::move(node));
}

void acda_getarraydata(std::int32_t& num_arrays, std::int32_t& num_real_values, std::int32_t& num_descriptor_words,
                       std::vector<double>& real_values, std::vector<std::int32_t>& descriptor_words) {
  State& s = state();
  num_arrays = 0;
  num_real_values = 0;
  num_descriptor_words = 0;
  real_values.clear();
  descriptor_words.clear();
  s.records.clear();
  if (s.file < 0 || s.walk.empty()) return;
  const QuietErrors quiet;
  const std::string action = "Loading the ACD arrays of submodel " + shown(s.walk.back().name);
  // A group of the model that cannot be loaded ends the run: its arrays would
  // otherwise be missing from a run that reports success.
  const auto refused = [&](const Refusal& r) {
    // Severity 4 ends the run, so a refused group never leaves its arrays silently missing.
    SETERX(refusal_text(r, action), 4, 3, "(acda)getarraydata");
    end_run(1);  // not reached: severity 4 ends the run
  };
  // An unusable node ends the run before anything is read.
  if (!s.walk.back().unusable.empty()) refused({s.walk.back().where, s.walk.back().unusable});
  // A submodel missing from the file delivers no arrays.
  if (s.walk.back().group < 0) return;
  GroupArrays ga;
  try {
    ga = read_group_arrays(s.walk.back().group, s.walk.back().where, true);
    // After acda_size_arrays has zeroed the counts, any group with arrays is refused with this
    // reason.
    if (s.too_large && (ga.values > 0 || ga.words > 0)) {
      refuse(s.walk.back().where, "the file's arrays were refused as too large when the arrays were sized");
    }
    // Example: with 100 values sized and 60 delivered, a group of 50 would make 110 and is
    // refused, since the caller's buffers were sized for 100.
    if (s.sized && (s.delivered_values + ga.values > s.sized_values || s.delivered_words + ga.words > s.sized_words)) {
      refuse(s.walk.back().where,
             "the file now holds more array values than were counted when the arrays were "
             "sized (" +
                 std::to_string(s.sized_values) + " values, " + std::to_string(s.sized_words) + " descriptor words)");
    }
  } catch (const Refusal& r) {
    refused(r);
  } catch (const std::bad_alloc&) {
    refused({s.walk.back().where, "the arrays are too large to be read"});
  }
  // A group with no arrays delivers nothing and leaves the delivered totals unchanged.
  if (ga.records.empty()) return;
  if (ga.unsupported_table) stop_run("(acda)GenerateIntegerArrayData");

  std::vector<std::int32_t> words;
  words.reserve(static_cast<std::size_t>(ga.words));
  // Descriptors are joined in record order, the same order in which acda_updatearraypointers
  // assigns the integer positions.
  for (ArrayRecord& r : ga.records) {
    if (r.type != kAcdTableArray) {
      r.words = 0;
      continue;
    }
    const std::vector<std::int32_t> d = acda_table_descriptor(r.dims, r.d[0], r.d[1], r.d[2]);
    words.insert(words.end(), d.begin(), d.end());
  }
  s.delivered_values += ga.values;
  s.delivered_words += ga.words;
  num_arrays = static_cast<std::int32_t>(ga.records.size());
  num_real_values = static_cast<std::int32_t>(ga.values);
  // This equals ga.words, since the word total was checked and an unsupported table has already
  // stopped the run.
  num_descriptor_words = static_cast<std::int32_t>(words.size());
  real_values = std::move(ga.data);
  descriptor_words = std::move(words);
  // The records are kept for acda_updatearraypointers, which uses the records of the last call.
  s.records = std::move(ga.records);
}

void acda_updatearraypointers(std::int32_t num_arrays, std::int32_t int_values_loaded, std::int32_t real_values_loaded,
                              std::int32_t info_offset, std::int32_t names_before, std::int32_t names_end) {
  State& s = state();
  // At most as many records as the last acda_getarraydata kept.
  const std::int64_t n = std::min<std::int64_t>(std::max(num_arrays, 0), static_cast<std::int64_t>(s.records.size()));
  // Names are 1-based; the search runs from names_before + 1 to names_end, cut to the ends of both
  // name arrays.
  const std::int64_t first_name = std::max<std::int64_t>(names_before, 0) + 1;
  const std::int64_t last_name =
      std::min<std::int64_t>({names_end, gar_arraynames.size(), gar_arrayinfopointers.size()});
  const std::int64_t info_length = gar_arrayinfolist.size();
  // The positions are 1-based and follow what the caller has already loaded: with 100 reals
  // loaded, records of sizes 5 and 19 start at 101 and 106.
  std::int64_t real_position = static_cast<std::int64_t>(real_values_loaded) + 1;
  std::int64_t int_position = static_cast<std::int64_t>(int_values_loaded) + 1;
  const auto report = [&s](const ArrayRecord& r, const std::string& detail) {
    ERRNEW("ACD array does not fit the model's array@Entering the positions of the ACD arrays@ACD file name: " +
               std::string(text_trimmed(s.file_name)) + "@Array " + std::string(r.name.trimmed()) + " of " +
               (s.walk.empty() ? std::string("/") : s.walk.back().where) + ": " + detail,
           3, 4, "(acda)updatearraypointers");
  };
  for (std::int64_t k = 0; k < n; ++k) {
    const ArrayRecord& r = s.records[static_cast<std::size_t>(k)];
    std::int64_t match = 0;
    // The first name that matches is taken.
    for (std::int64_t q = first_name; q <= last_name; ++q) {
      if (text_equal(gar_arraynames(q).view(), r.name.view())) {
        match = q;
        break;
      }
    }
    // A record with no model array of its name is skipped, but it still advances the positions
    // below.
    if (match != 0) {
      const std::int64_t e = static_cast<std::int64_t>(info_offset) + gar_arrayinfopointers(match);
      // A real array's entry takes words e to e + 2; a table's entry takes words e to e + 4.
      const std::int64_t last_word = e + (r.type == kAcdRealArray ? 2 : 4);
      // The entry's type is read only when e lies inside the list.
      const std::int32_t entry_type = e >= 1 && e <= info_length ? gar_arrayinfolist(e) : 0;
      const bool type_fits = r.type == kAcdRealArray ? (entry_type == 2 || entry_type == 5 || entry_type == 6)
                                                     : entry_type == kAcdTableArray;
      if (e < 1 || last_word > info_length) {
        report(r, "its information entry at word " + std::to_string(e) + " lies outside the array information list");
      } else if (!type_fits) {
        report(r, "the model's array has type " + std::to_string(entry_type) + ", the ACD array type " +
                      std::to_string(r.type));
      } else if (real_position > kInt32Max || int_position > kInt32Max) {
        report(r, "its values lie beyond position 2147483647");
      } else if (r.type == kAcdRealArray) {
        // Real entry: word e + 1 gets the value count and word e + 2 the first real position.
        gar_arrayinfolist(e + 1) = r.size;
        gar_arrayinfolist(e + 2) = static_cast<std::int32_t>(real_position);
      } else {
        // Table entry: the descriptor word count and its first integer position, then the value
        // count and its first real position.
        gar_arrayinfolist(e + 1) = r.words;
        gar_arrayinfolist(e + 2) = static_cast<std::int32_t>(int_position);
        gar_arrayinfolist(e + 3) = r.size;
        gar_arrayinfolist(e + 4) = static_cast<std::int32_t>(real_position);
      }
    }
    // The positions advance for every record, matched or not, keeping them in step with the
    // delivered buffers.
    real_position += r.size;
    int_position += r.words;
  }
  // Cleared so that a second call for the same group writes nothing.
  s.records.clear();
}

std::vector<std::int32_t> acda_table_descriptor(std::int32_t n_variables, std::int32_t d1, std::int32_t d2,
                                                std::int32_t d3) {
  // Other variable counts, or any dimension below 1, give an empty descriptor.
  std::vector<std::int32_t> w;
  const auto put = [&w](std::int64_t v) { w.push_back(static_cast<std::int32_t>(v)); };
  const std::int64_t a = d1;
  const std::int64_t b = d2;
  const std::int64_t c = d3;
  // Example: a = 3 and b = 4 give 2, 1, 2, 2, 3, 13 and then, for j = 1..3, the triples (4, 16,
  // 1), (4, 16, 5) and (4, 16, 9): 15 words, as descriptor_length gives.
  if (n_variables == 2 && a >= 1 && b >= 1) {
    put(2);
    put(1);
    put(2);
    put(2);
    put(a);
    // a * b + 1 is the position just after the a * b dependent values.
    put(a * b + 1);
    for (std::int64_t j = 1; j <= a; ++j) {
      put(b);
      put(a * b + a + 1);
      put(1 + (j - 1) * b);
    }
  } else if (n_variables == 3 && a >= 1 && b >= 1 && c >= 1) {
    // Example: a = 2, b = 3 and c = 4 give 5 leading words, 2 + 3 * 3 = 11 words for each i (22 in
    // all) and 2 + a = 4 closing words: 31, as descriptor_length gives.
    put(3);
    put(1);
    put(2);
    put(3);
    put(2 + 2 * a + 3 * a * b);
    for (std::int64_t i = 1; i <= a; ++i) {
      put(b);
      put(a * b * c + a + 1);
      for (std::int64_t l = 1; l <= b; ++l) {
        put(c);
        put(a * b * c + a + b + 1);
        put(1 + (i - 1) * b * c + (l - 1) * c);
      }
    }
    put(a);
    put(a * b * c + 1);
    for (std::int64_t i = 1; i <= a; ++i) put(2 + (i - 1) * (3 * b + 2));
  }
  return w;
}

void acda_size_arrays(std::string_view model_name, std::int32_t& descriptor_words, std::int32_t& real_values) {
  // Sizing pass: open, count and close. A refusal reported here is not repeated at the next
  // acda_open, because acda_close keeps last_report.
  acda_open(model_name);
  acda_getnumberofarrayvalues(descriptor_words, real_values);
  acda_close();
  State& s = state();
  s.too_large = false;
  // The file's counts must fit beside the model data file's counts; negative FLAGS values count as
  // 0.
  const std::int64_t ints = static_cast<std::int64_t>(std::max(FLAGS.NumIntegerArrayElements, 0)) + descriptor_words;
  const std::int64_t reals = static_cast<std::int64_t>(std::max(FLAGS.NumRealArrayElements, 0)) + real_values;
  if (ints > kInt32Max || reals > kInt32Max) {
    ERRNEW("ACD file arrays too large@Sizing the user arrays@ACD file name: " + std::string(text_trimmed(s.file_name)) +
               "@" + std::to_string(descriptor_words) + " descriptor words and " + std::to_string(real_values) +
               " real values do not fit beside those of the model data file",
           3, 5, "(acda)SizeArrays");
    // Zeroed counts together with too_large make acda_getarraydata refuse any group with arrays,
    // naming this cause.
    descriptor_words = 0;
    real_values = 0;
    s.sized_words = 0;
    s.sized_values = 0;
    s.too_large = true;
  }
}

void acda_fill_load_seams(LoadSeams& seams) {
  // The argument is ignored; the model name comes from gfl_getmodelname().
  seams.acda_open = [](std::string_view) { acda_open(gfl_getmodelname()); };
  seams.acda_movenextsubmodel = [](std::string_view name, std::int32_t level) { acda_movenextsubmodel(name, level); };
  seams.acda_close = [] { acda_close(); };
  seams.acda_undelivered = [](std::int32_t& words, std::int32_t& values) { acda_undelivered(words, values); };
  seams.acda_getarraydata = [](AcdArrayData& data) {
    std::int32_t n_real = 0;
    std::int32_t n_words = 0;
    data = AcdArrayData{};
    // The two counts are dropped because the vectors carry their own sizes.
    acda_getarraydata(data.num_arrays, n_real, n_words, data.real_values, data.descriptor_words);
  };
  seams.acda_updatearraypointers = [](std::int32_t num_arrays, std::int32_t int_loaded, std::int32_t real_loaded,
                                      std::int32_t info_offset, std::int32_t names_before, std::int32_t names_end) {
    acda_updatearraypointers(num_arrays, int_loaded, real_loaded, info_offset, names_before, names_end);
  };
}

void acda_register_seams() {
  // Registers the sizing pass with the run setup and the loading calls with the load seams.
  run_setup_hooks().acd_array_value_counts = acda_size_arrays;
  acda_fill_load_seams(load_seams());
}

void acda_reset_for_tests() {
  // Closes first so that the handles held in the state are released before the state is replaced.
  acda_close();
  state() = State{};
}

}  // namespace tna
