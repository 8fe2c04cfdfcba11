// Every dataset of an HDF5 file read whole, as a reader of a results file
// does after the run: the file opened afresh, each dataset read in one call
// with its own element type (no conversion: the bytes as stored). A dataset
// that cannot be read (a chunk that does not inflate, an address beyond the
// file) is named with the library's reason.
#pragma once

#include <hdf5.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/hdf5_handles.hpp"

namespace tna::testing {

struct WholeDataset {
  std::string path;  // "/AnalysisSet1/DataGroup1/times"
  bool read = false;
  std::string failure;  // why it could not be read
  std::vector<hsize_t> dims;
  std::size_t element_size = 0;
  std::string bytes;  // the elements as stored, slowest dimension first

  // Bytes of one index of the first dimension (one slice of a data dataset).
  std::size_t slice_bytes() const {
    std::size_t n = element_size;
    for (std::size_t k = 1; k < dims.size(); ++k) n *= static_cast<std::size_t>(dims[k]);
    return n;
  }
  hsize_t slices() const { return dims.empty() ? 0 : dims[0]; }
};

struct WholeFile {
  bool opened = false;
  std::string failure;  // why the file did not open
  std::vector<WholeDataset> datasets;

  const WholeDataset* find(const std::string& path) const {
    for (const WholeDataset& d : datasets)
      if (d.path == path) return &d;
    return nullptr;
  }
  // The datasets that could not be read, with their reasons; empty when all were.
  std::string unread() const {
    std::string out;
    for (const WholeDataset& d : datasets)
      if (!d.read) out += d.path + " (" + d.failure + ") ";
    return out;
  }
};

namespace whole_read_detail {

inline std::string library_reason() {
  const std::string& text = h5::last_library_error();
  return text.empty() ? std::string("no reason given") : text;
}

inline herr_t visit(hid_t group, const char* name, const H5L_info_t*, void* data) {
  auto& file = *static_cast<WholeFile*>(data);
  h5::Handle object(H5Oopen(group, name, H5P_DEFAULT), H5Oclose);
  if (!object.ok() || H5Iget_type(object.get()) != H5I_DATASET) return 0;
  WholeDataset d;
  d.path = std::string("/") + name;
  h5::clear_system_error();
  h5::Handle type(H5Dget_type(object.get()), H5Tclose);
  h5::Handle space(H5Dget_space(object.get()), H5Sclose);
  const int rank = space.ok() ? H5Sget_simple_extent_ndims(space.get()) : -1;
  if (!type.ok() || rank < 0) {
    d.failure = library_reason();
    file.datasets.push_back(std::move(d));
    return 0;
  }
  d.dims.assign(static_cast<std::size_t>(rank), 0);
  H5Sget_simple_extent_dims(space.get(), d.dims.data(), nullptr);
  d.element_size = H5Tget_size(type.get());
  std::size_t n = d.element_size;
  for (hsize_t e : d.dims) n *= static_cast<std::size_t>(e);
  d.bytes.assign(n, '\0');
  d.read = n == 0 || H5Dread(object.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, d.bytes.data()) >= 0;
  if (!d.read) d.failure = library_reason();
  file.datasets.push_back(std::move(d));
  return 0;
}

}  // namespace whole_read_detail

inline WholeFile read_every_dataset(const std::string& name) {
  WholeFile file;
  h5::QuietErrors quiet;
  h5::clear_system_error();
  h5::Handle f(H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!f.ok()) {
    file.failure = whole_read_detail::library_reason();
    return file;
  }
  file.opened = true;
  if (H5Lvisit(f.get(), H5_INDEX_NAME, H5_ITER_INC, whole_read_detail::visit, &file) < 0 && file.failure.empty())
    file.failure = "the groups could not be walked: " + whole_read_detail::library_reason();
  return file;
}

}  // namespace tna::testing
