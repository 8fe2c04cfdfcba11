// Helpers of the analysis-case writer tests: sample descriptions, a scratch
// directory, and read-back of written files through the HDF5 C library.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/hdf5_handles.hpp"
#include "tools/acd_writer/acd_writer.hpp"

namespace tna::testing {

// The writer's description types, by their own names.
using acd::ArcTimes;
using acd::ArrayKind;
using acd::Description;
using acd::ElementType;
using acd::Fault;
using acd::Model;
using acd::NodePair;
using acd::ObjectRef;
using acd::Options;
using acd::RadiativeConductors;
using acd::StaticLoads;
using acd::StringPad;
using acd::TimeDependentLoad;
using acd::UserArray;

// A fresh directory per test, removed afterwards.
class ScratchDir {
 public:
  // Builds a per-test path under the system temporary directory from the suite name, the test name
  // and the process id, so that parallel test processes and the tests of one process never share a
  // directory.
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / ("acd_writer_" + std::string(info->test_suite_name()) + "_" +
                                                      info->name() + "_" + std::to_string(::getpid()));
    // Anything already at the path is removed first, so every test starts with an empty directory;
    // this overload throws if removal fails, which fails the test at its start.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overloads keep the destructor from throwing; a directory that cannot be
    // removed is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted because every copy's destructor would remove the same directory, leaving
  // the others pointing at nothing.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Joins a file name under the scratch directory, so tests write `dir / "t.acd"`.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A real array of 5 values and a table of 3 x 4 points: the first array's
// values take positions 1-5, the table's 6 onwards, and the table needs
// 3*3 + 6 = 15 descriptor words.
inline std::vector<UserArray> real_and_table_arrays() {
  UserArray real;
  real.name = "REAL5";
  real.values = {1, 2, 3, 4, 5};
  UserArray table;
  table.name = "TAB34";
  table.kind = ArrayKind::Table;
  table.points = {{10, 20, 30}, {1, 2, 3, 4}};
  // Twelve values, one for each of the 3 x 4 points of the table.
  for (int i = 0; i < 12; ++i) table.values.push_back(100.0 + i);
  return {real, table};
}

// A table of three variables (2 x 2 x 3 points) and a pair array 2 x 3.
inline std::vector<UserArray> three_variable_arrays() {
  UserArray table;
  table.name = "TAB223";
  table.kind = ArrayKind::Table;
  // 2 x 2 x 3 points, which is why the loop below fills 12 values, 0.0 to 5.5 in steps of 0.5.
  table.points = {{0, 1}, {5, 6}, {-1, 0, 1}};
  for (int i = 0; i < 12; ++i) table.values.push_back(0.5 * i);
  UserArray pairs;
  pairs.name = "PAIRS";
  // Dimensions 2 x 3 hold 6 values, the six listed next.
  pairs.dimensions = {2, 3};
  pairs.values = {1, 10, 2, 20, 4, 40};
  return {table, pairs};
}

// Main model of the given case type with loads on nodes 1-3 and conductors
// to submodel SUB1; SUB1 (case type 0, arrays, one empty child INNER) and
// SUB2 (case type 1, static loads).
inline Description sample(std::int32_t case_type) {
  Description d;
  d.modelName = "SAMPLE";
  Model& m = d.root;
  m.caseType = case_type;
  m.thermalNodes = std::vector<std::int32_t>{1, 2, 3, 99};
  // Case types 2 and above get the three times 0, 50 and 100 and the time-dependent loads; type 2
  // adds a period, type 3 two arcs and type 4 three waveband edges.
  const bool timed = case_type >= 2;
  if (timed) m.times = {0.0, 50.0, 100.0};
  if (case_type == 2) m.period = 100.0;
  if (case_type == 3) m.arcs = {{0, 0, 100, 300}, {300, 300, 400, 700}};
  if (case_type == 4) m.wavebands = {1e-7, 4e-6, 1e-3};
  // Every case type from 1 gets static loads on nodes 1-3, with one value per node in each of the
  // five lists.
  if (case_type >= 1) {
    m.staticLoads.nodes = {1, 2, 3};
    m.staticLoads.albedo = {1.5, 2.5, 3.5};
    m.staticLoads.planet = {0.25, 0.5, 0.75};
    m.staticLoads.remainder = {0, 0, 1};
    m.staticLoads.solar = {10, 20, 30};
  }
  if (timed) {
    // Each time-dependent load lists its nodes, then one row per time (three rows for the three
    // times) with one value per listed node: albedo on nodes 1 and 2, solar and remainder on one
    // node each.
    m.albedo = {{1, 2}, {{1, 2}, {3, 4}, {5, 6}}};
    m.solar = {{3}, {{7}, {8}, {9}}};
    m.remainder = {{2}, {{0.5}, {0.25}, {0.125}}};
    // Two radiative pairs, the second crossing into node 10 of SUB1; case 4 gives each pair one
    // value per band for each of the three times, the other timed cases one value per pair per
    // time.
    m.radiative.pairs = {{"", 1, "", 2}, {"", 2, "SUB1", 10}};
    if (case_type == 4) {
      m.radiative.bandValues = {{{0.1, 0.2}, {0.3, 0.4}}, {{0.5, 0.6}, {0.7, 0.8}}, {{0.9, 1.0}, {1.1, 1.2}}};
    } else {
      m.radiative.values = {{0.01, 0.02}, {0.03, 0.04}, {0.05, 0.06}};
    }
  }
  m.arrays = real_and_table_arrays();

  // SUB1 sets no case type of its own, and INNER is added with nothing in it.
  Model sub1;
  sub1.name = "SUB1";
  sub1.thermalNodes = std::vector<std::int32_t>{10, 11};
  sub1.arrays = three_variable_arrays();
  Model inner;
  inner.name = "INNER";
  sub1.submodels.push_back(inner);

  Model sub2;
  sub2.name = "SUB2";
  sub2.caseType = 1;
  // SUB2 has one node, 5, with a single value in each of the other four lists.
  sub2.staticLoads = {{5}, {0.1}, {0.2}, {0.3}, {0.4}};

  // Given out of name order: the file orders members by name anyway.
  m.submodels.push_back(sub2);
  m.submodels.push_back(sub1);
  return d;
}

// --- read-back ----------------------------------------------------------------

using Id = h5::Handle;

// Only the fields that apply to the type's class are filled; the rest keep their "none" or "error"
// defaults, so tests can check them too.
struct TypeInfo {
  H5T_class_t cls = H5T_NO_CLASS;
  std::size_t size = 0;
  H5T_order_t order = H5T_ORDER_NONE;
  H5T_sign_t sign = H5T_SGN_ERROR;
  H5T_str_t pad = H5T_STR_ERROR;
  H5T_cset_t cset = H5T_CSET_ERROR;
  std::vector<std::string> members;  // compound member names in order
};

// Reads the class and size of any HDF5 type, then byte order, sign, string padding, character set
// or compound member names as the class allows.
inline TypeInfo describe(hid_t type) {
  TypeInfo t;
  t.cls = H5Tget_class(type);
  t.size = H5Tget_size(type);
  if (t.cls == H5T_INTEGER || t.cls == H5T_FLOAT) t.order = H5Tget_order(type);
  if (t.cls == H5T_INTEGER) t.sign = H5Tget_sign(type);
  if (t.cls == H5T_STRING) {
    t.pad = H5Tget_strpad(type);
    t.cset = H5Tget_cset(type);
  }
  if (t.cls == H5T_COMPOUND) {
    const int n = H5Tget_nmembers(type);
    for (int i = 0; i < n; ++i) {
      // The library allocates each member name; it is copied into the vector and then freed with
      // H5free_memory.
      char* name = H5Tget_member_name(type, static_cast<unsigned>(i));
      t.members.emplace_back(name);
      H5free_memory(name);
    }
  }
  return t;
}

// An open file and typed reads of its objects; failures become test failures.
class File {
 public:
  // Opens the file read-only and hands the id to a handle that closes it with H5Fclose; a failed
  // open records a test failure but still constructs the object, so later reads fail with it.
  explicit File(const std::filesystem::path& p) : id_(H5Fopen(p.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose) {
    EXPECT_GE(id_.get(), 0) << "cannot open " << p;
  }
  hid_t id() const { return id_.get(); }

  // With the check flag set to 1, every link along the path must resolve to an existing object,
  // not merely be present.
  bool exists(const std::string& path) const { return H5LTpath_valid(id(), path.c_str(), 1) > 0; }
  bool is_group(const std::string& path) const {
    H5O_info_t info;
    // The existence check comes first so that a missing path yields false rather than a library
    // error from H5Oget_info_by_name.
    return exists(path) && H5Oget_info_by_name(id(), path.c_str(), &info, H5P_DEFAULT) >= 0 &&
           info.type == H5O_TYPE_GROUP;
  }
  bool has_attribute(const std::string& path, const std::string& name) const {
    return exists(path) && H5Aexists_by_name(id(), path.c_str(), name.c_str(), H5P_DEFAULT) > 0;
  }

  TypeInfo dataset_type(const std::string& path) const {
    const Id d(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), H5Dclose);
    const Id t(H5Dget_type(d.get()), H5Tclose);
    return describe(t.get());
  }
  TypeInfo member_type(const std::string& path, const std::string& member) const {
    const Id d(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), H5Dclose);
    const Id t(H5Dget_type(d.get()), H5Tclose);
    // A member name the compound does not have returns a default TypeInfo, whose class is
    // H5T_NO_CLASS.
    const int i = H5Tget_member_index(t.get(), member.c_str());
    if (i < 0) return {};
    const Id m(H5Tget_member_type(t.get(), static_cast<unsigned>(i)), H5Tclose);
    return describe(m.get());
  }
  TypeInfo attribute_type(const std::string& path, const std::string& name) const {
    const Id a(H5Aopen_by_name(id(), path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    const Id t(H5Aget_type(a.get()), H5Tclose);
    return describe(t.get());
  }
  // Dimensions; {} for a scalar dataspace.
  std::vector<hsize_t> dataset_dims(const std::string& path) const {
    const Id d(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), H5Dclose);
    const Id s(H5Dget_space(d.get()), H5Sclose);
    return dims_of(s.get());
  }
  std::vector<hsize_t> attribute_dims(const std::string& path, const std::string& name) const {
    const Id a(H5Aopen_by_name(id(), path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    const Id s(H5Aget_space(a.get()), H5Sclose);
    return dims_of(s.get());
  }

  std::int32_t attr_int(const std::string& path, const std::string& name) const {
    // The sentinel is what a failed read returns, alongside the recorded failure.
    int v = -12345;
    EXPECT_GE(H5LTget_attribute_int(id(), path.c_str(), name.c_str(), &v), 0) << path << "@" << name;
    return v;
  }
  double attr_real(const std::string& path, const std::string& name) const {
    double v = -12345.0;
    EXPECT_GE(H5LTget_attribute_double(id(), path.c_str(), name.c_str(), &v), 0) << path << "@" << name;
    return v;
  }

  // Reads the whole dataset, converted by the library into native doubles or 32-bit integers.
  std::vector<double> reals(const std::string& path) const { return read<double>(path, H5T_NATIVE_DOUBLE); }
  std::vector<std::int32_t> ints(const std::string& path) const { return read<std::int32_t>(path, H5T_NATIVE_INT32); }

  // One member of a compound dataset, read the way the loaders read it: a
  // compound memory type holding only that member at offset 0.
  std::vector<double> real_field(const std::string& path, const std::string& field) const {
    return read_field<double>(path, field, H5T_NATIVE_DOUBLE);
  }
  std::vector<std::int32_t> int_field(const std::string& path, const std::string& field) const {
    return read_field<std::int32_t>(path, field, H5T_NATIVE_INT32);
  }
  // A string member read into `size` characters padded with blanks.
  std::vector<std::string> text_field(const std::string& path, const std::string& field, std::size_t size) const {
    // A fixed-length C string type of `size` bytes with blank padding, so each value arrives
    // exactly `size` characters long.
    const Id s(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(s.get(), size);
    H5Tset_strpad(s.get(), H5T_STR_SPACEPAD);
    const auto bytes = read_field_bytes(path, field, s.get(), size);
    std::vector<std::string> out;
    // Splits the buffer into consecutive `size`-byte strings, trailing blanks kept; a buffer that
    // is not a whole multiple loses its tail.
    for (std::size_t i = 0; i + size <= bytes.size(); i += size) out.emplace_back(bytes.data() + i, size);
    return out;
  }

 private:
  // A negative rank (a failed query) gives an empty vector, the same as a scalar dataspace.
  static std::vector<hsize_t> dims_of(hid_t space) {
    const int rank = H5Sget_simple_extent_ndims(space);
    std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 0)));
    if (rank > 0) H5Sget_simple_extent_dims(space, dims.data(), nullptr);
    return dims;
  }

  template <class T>
  std::vector<T> read(const std::string& path, hid_t mem) const {
    const Id d(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), H5Dclose);
    EXPECT_GE(d.get(), 0) << path;
    const Id s(H5Dget_space(d.get()), H5Sclose);
    // A scalar dataspace has one point, so a scalar dataset reads as a one-element vector.
    std::vector<T> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s.get())));
    if (!v.empty()) {
      EXPECT_GE(H5Dread(d.get(), mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()), 0) << path;
    }
    return v;
  }

  std::vector<char> read_field_bytes(const std::string& path, const std::string& field, hid_t mem_member,
                                     std::size_t size) const {
    const Id d(H5Dopen2(id(), path.c_str(), H5P_DEFAULT), H5Dclose);
    EXPECT_GE(d.get(), 0) << path;
    const Id s(H5Dget_space(d.get()), H5Sclose);
    const auto n = static_cast<std::size_t>(H5Sget_simple_extent_npoints(s.get()));
    // The memory compound is exactly `size` bytes with the one member at offset 0; HDF5 matches
    // members by name, so only that field is converted into each element's slot.
    const Id mem(H5Tcreate(H5T_COMPOUND, size), H5Tclose);
    H5Tinsert(mem.get(), field.c_str(), 0, mem_member);
    std::vector<char> bytes(n * size);
    if (n > 0) {
      EXPECT_GE(H5Dread(d.get(), mem.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()), 0) << path << "#" << field;
    }
    return bytes;
  }

  template <class T>
  std::vector<T> read_field(const std::string& path, const std::string& field, hid_t mem_member) const {
    const auto bytes = read_field_bytes(path, field, mem_member, sizeof(T));
    // The bytes of the packed one-member records are the values themselves, so they are copied
    // straight into the typed vector.
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), bytes.size());
    return v;
  }

  Id id_;
};

// Writes the description into the directory and returns the file's path.
inline std::filesystem::path write(const Description& d, const ScratchDir& dir, const std::string& name = "t.acd") {
  // The file name defaults to t.acd inside the scratch directory; any error of write_acd passes
  // through to the caller.
  const auto path = dir / name;
  write_acd(d, path);
  return path;
}

// Pads with blanks to n characters, and cuts a longer string down to n, to match what text_field
// returns.
inline std::string blank_padded(const std::string& s, std::size_t n) {
  std::string out = s;
  out.resize(n, ' ');
  return out;
}

}  // namespace tna::testing
