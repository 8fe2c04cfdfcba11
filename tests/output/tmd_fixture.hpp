// Fixture of the TMD tests: a fresh frame, store and writer state, a private
// working directory, the printed output captured, and HDF5 readers of the
// files written.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/dmptmd.hpp"
#include "output/tmd_file.hpp"
#include "output/tmd_variables.hpp"
#include "runtime/hdf5_handles.hpp"
#include "store/store_reset.hpp"
#include "tests/frame/frame_fixture.hpp"
#include "tests/output/tmd_model.hpp"
#include "tests/support/command_output.hpp"

namespace tna::testing {

// Calls the four reset-for-tests routines in both SetUp and TearDown, so each test starts and ends
// with that output and store state cleared.
class TmdFixture : public FrameFixture {
 protected:
  void SetUp() override {
    // The base frame is set up first and the print capture is started last, so the resets run on a
    // fresh frame and any printing they do stays out of the capture.
    FrameFixture::SetUp();
    reset_all();
    capture_print();
  }
  void TearDown() override {
    // State is cleared while the frame still exists, before the base fixture tears it down.
    reset_all();
    FrameFixture::TearDown();
  }
  static void reset_all() {
    tmd_reset_for_tests();
    tmv_reset_for_tests();
    dmptmd_reset_for_tests();
    store_reset_for_tests();
  }
};

// Reading a TMD file through the HDF5 C library.
class TmdReader {
 public:
  // The handle owns the file id and closes it with H5Fclose; whether the open succeeded is checked
  // through ok().
  explicit TmdReader(const std::string& name) : file_(H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose) {}
  bool ok() const { return file_.ok(); }
  bool exists(const std::string& path) const {
    // HDF5's error printing is silenced for this probe; H5Lexists returns a negative value on
    // failure, which counts as absent just like zero.
    h5::QuietErrors quiet;
    return H5Lexists(file_.get(), path.c_str(), H5P_DEFAULT) > 0;
  }
  std::vector<hsize_t> dims(const std::string& path) const {
    h5::Handle ds(H5Dopen2(file_.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
    h5::Handle space(H5Dget_space(ds.get()), H5Sclose);
    // A failed rank query returns a negative number, which is clamped to zero and gives an empty
    // vector.
    std::vector<hsize_t> d(static_cast<std::size_t>(std::max(H5Sget_simple_extent_ndims(space.get()), 0)));
    H5Sget_simple_extent_dims(space.get(), d.data(), nullptr);
    return d;
  }
  std::vector<double> reals(const std::string& path) const { return read<double>(path, H5T_NATIVE_DOUBLE); }
  std::vector<std::int32_t> ints(const std::string& path) const { return read<std::int32_t>(path, H5T_NATIVE_INT32); }
  // Fixed-length strings of the dataset's size, as stored.
  std::vector<std::string> strings(const std::string& path) const {
    h5::Handle ds(H5Dopen2(file_.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
    h5::Handle type(H5Dget_type(ds.get()), H5Tclose);
    const std::size_t size = H5Tget_size(type.get());
    std::size_t n = 1;
    // The element count is the product of the extents: dims {3, 4} give 12, and a dataset with no
    // extents gives 1.
    for (hsize_t d : dims(path)) n *= static_cast<std::size_t>(d);
    // Each string keeps its full stored size, padding included: with size 8 and two elements, the
    // 16-byte buffer splits at offsets 0 and 8. The '?' fill shows any bytes the read left
    // unwritten.
    std::string buf(n * size, '?');
    if (n > 0) H5Dread(ds.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
    std::vector<std::string> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(buf.substr(k * size, size));
    return out;
  }

 private:
  // Reads the whole dataset in row-major order, converted by HDF5 to the given memory type; an
  // empty dataset skips the read and returns an empty vector.
  template <typename T>
  std::vector<T> read(const std::string& path, hid_t type) const {
    h5::Handle ds(H5Dopen2(file_.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
    std::size_t n = 1;
    for (hsize_t d : dims(path)) n *= static_cast<std::size_t>(d);
    std::vector<T> out(n);
    if (n > 0) H5Dread(ds.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data());
    return out;
  }
  h5::Handle file_;
};

// An entity string that names all three blocks.
inline constexpr const char* kEverything = "NODES, CONDUCTORS, CONSTANTS";

}  // namespace tna::testing
