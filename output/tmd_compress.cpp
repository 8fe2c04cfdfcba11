// The compression of a closed results file. While a run writes a file, its
// time-extendible datasets hold their chunks unfiltered (tmd_write.cpp);
// once the file is closed (at its end, and on the way when its unfiltered
// chunks grow large, tmdwritedata), a copy with every chunk through the
// deflate filter of its dataset is made beside it and renamed over it, so
// that the file is as compact as the layout says. The rename is atomic: the
// name leads to the whole file as written or to the whole compressed copy,
// never to a part.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "output/tmd_internal.hpp"
#include "runtime/iostat.hpp"
#include "runtime/units.hpp"

namespace tna::tmd_detail {

namespace {

// Copies every attribute of `from` to `to`, as stored.
herr_t copy_attributes(hid_t from, hid_t to) {
  struct Copy {
    hid_t to;
    herr_t status = 0;
  } copy{to};
  auto one = [](hid_t location, const char* name, const H5A_info_t*, void* data) -> herr_t {
    auto& c = *static_cast<Copy*>(data);
    h5::Handle attr(H5Aopen(location, name, H5P_DEFAULT), H5Aclose);
    h5::Handle type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
    h5::Handle space(attr.ok() ? H5Aget_space(attr.get()) : -1, H5Sclose);
    if (!type.ok() || !space.ok()) return c.status = -1;
    const hssize_t n = H5Sget_simple_extent_npoints(space.get());
    const std::size_t size = H5Tget_size(type.get());
    if (n < 0 || size == 0) return c.status = -1;
    std::vector<unsigned char> buf(static_cast<std::size_t>(n) * size);
    if (H5Aread(attr.get(), type.get(), buf.data()) < 0) return c.status = -1;
    h5::Handle made(H5Acreate2(c.to, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    if (!made.ok() || H5Awrite(made.get(), type.get(), buf.data()) < 0) return c.status = -1;
    return 0;
  };
  hsize_t at = 0;
  TMD_TRY(H5Aiterate2(from, H5_INDEX_NAME, H5_ITER_INC, &at, one, &copy));
  return copy.status;
}

// A dataset made anew in `to` as it is in `from` (type, extent, creation
// properties, attributes) and its chunks copied one by one: a chunk that went
// through the filter as it is, an unfiltered one through the deflate filter
// of the dataset (the library's own filter is deflate at level 1 over the
// whole chunk, which gives the same bytes). Every dataset of the file is
// chunked with that filter: the time-extendible ones, whose chunks the run
// wrote unfiltered, and the once-only ones, written through it. (The
// library's own object copy is not used: where a write of the copy failed,
// on a disk that filled, it crashed in its clean-up.) Its object header is
// made as small as its messages (H5Pset_dset_no_attrs_hint), but for the
// room for one continuation message that the library keeps: a dataset the
// library makes otherwise gets a header of 256 bytes at least, room for
// attributes that these datasets never get, where the object copy kept a
// header's messages alone (up to 104 bytes more a dataset, 288 a per-case
// file of the example's, 808 the example's results file, 864 COOLLOOP's).
// So made, the files are as large as with the object copy or smaller (the
// time-extendible datasets were made anew already, with the larger
// headers).
herr_t copy_dataset(hid_t from_group, hid_t to_group, const char* name) {
  h5::Handle from(H5Dopen2(from_group, name, H5P_DEFAULT), H5Dclose);
  TMD_TRY(id_status(from.get()));
  h5::Handle type(H5Dget_type(from.get()), H5Tclose);
  h5::Handle space(H5Dget_space(from.get()), H5Sclose);
  h5::Handle dcpl(H5Dget_create_plist(from.get()), H5Pclose);
  TMD_TRY(id_status(type.get()));
  TMD_TRY(id_status(space.get()));
  TMD_TRY(id_status(dcpl.get()));
  // Only the pipeline the writer makes (deflate alone) is known here.
  unsigned flags = 0;
  std::size_t n_values = 1;
  unsigned level = 0;
  if (H5Pget_nfilters(dcpl.get()) != 1 ||
      H5Pget_filter2(dcpl.get(), 0, &flags, &n_values, &level, 0, nullptr, nullptr) != H5Z_FILTER_DEFLATE)
    return -1;
  TMD_TRY(H5Pset_dset_no_attrs_hint(dcpl.get(), true));
  h5::Handle to(H5Dcreate2(to_group, name, type.get(), space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
  TMD_TRY(id_status(to.get()));
  TMD_TRY(copy_attributes(from.get(), to.get()));
  hsize_t chunks = 0;
  TMD_TRY(H5Dget_num_chunks(from.get(), space.get(), &chunks));
  std::vector<unsigned char> chunk, packed;
  for (hsize_t k = 0; k < chunks; ++k) {
    hsize_t offset[3] = {0, 0, 0};
    unsigned mask = 0;
    haddr_t addr = 0;
    hsize_t size = 0;
    TMD_TRY(H5Dget_chunk_info(from.get(), space.get(), k, offset, &mask, &addr, &size));
    chunk.resize(static_cast<std::size_t>(size));
    std::uint32_t read_mask = 0;
    TMD_TRY(H5Dread_chunk(from.get(), H5P_DEFAULT, offset, &read_mask, chunk.data()));
    if (read_mask == 0) {
      TMD_TRY(H5Dwrite_chunk(to.get(), H5P_DEFAULT, 0, offset, chunk.size(), chunk.data()));
      continue;
    }
    if (read_mask != 1) return -1;
    uLongf packed_size = compressBound(static_cast<uLong>(chunk.size()));
    packed.resize(packed_size);
    if (compress2(packed.data(), &packed_size, chunk.data(), static_cast<uLong>(chunk.size()),
                  static_cast<int>(level)) != Z_OK)
      return -1;
    TMD_TRY(H5Dwrite_chunk(to.get(), H5P_DEFAULT, 0, offset, packed_size, packed.data()));
  }
  return 0;
}

// The members of a group, in name order.
herr_t member_names(hid_t group, std::vector<std::string>& names) {
  auto one = [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
  };
  hsize_t at = 0;
  return H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &at, one, &names);
}

// The copy: the root's attributes, "AnalysisSet1" with its attributes and
// its once-only datasets, and "DataGroup1" with its attributes and its
// time-extendible datasets, each dataset made anew (copy_dataset).
herr_t copy_file(hid_t from, hid_t to) {
  TMD_TRY(copy_attributes(from, to));
  h5::Handle from_set(H5Gopen2(from, "AnalysisSet1", H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(from_set.get()));
  h5::Handle to_set(H5Gcreate2(to, "AnalysisSet1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(to_set.get()));
  TMD_TRY(copy_attributes(from_set.get(), to_set.get()));
  std::vector<std::string> names;
  TMD_TRY(member_names(from_set.get(), names));
  for (const std::string& name : names) {
    if (name == "DataGroup1") continue;
    TMD_TRY(copy_dataset(from_set.get(), to_set.get(), name.c_str()));
  }
  if (std::find(names.begin(), names.end(), "DataGroup1") == names.end()) return 0;
  h5::Handle from_data(H5Gopen2(from_set.get(), "DataGroup1", H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(from_data.get()));
  h5::Handle to_data(H5Gcreate2(to_set.get(), "DataGroup1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
  TMD_TRY(id_status(to_data.get()));
  TMD_TRY(copy_attributes(from_data.get(), to_data.get()));
  std::vector<std::string> data;
  TMD_TRY(member_names(from_data.get(), data));
  for (const std::string& name : data) TMD_TRY(copy_dataset(from_data.get(), to_data.get(), name.c_str()));
  return 0;
}

}  // namespace

herr_t compress_closed_file(const std::string& name, std::string& reason) {
  h5::QuietErrors quiet;
  h5::clear_system_error();
  // The copy is made in the folder of the file the name leads to and renamed
  // over that file, so that a symbolic link keeps leading to it.
  const std::string target = io::file_behind(name);
  const std::string copy = io::copy_beside(target, kTmdCopySuffix);
  // A copy a killed run left behind is taken over.
  ::unlink(copy.c_str());
  auto run = [&]() -> herr_t {
    h5::Handle fapl;
    TMD_TRY(tmd_detail::cached_access(fapl));
    h5::Handle from(H5Fopen(target.c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
    TMD_TRY(id_status(from.get()));
    h5::Handle to(H5Fcreate(copy.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, fapl.get()), H5Fclose);
    TMD_TRY(id_status(to.get()));
    TMD_TRY(copy_file(from.get(), to.get()));
    return H5Fclose(to.release());
  };
  herr_t status = run();
  if (status >= 0 && std::rename(copy.c_str(), target.c_str()) != 0) {
    h5::last_system_error() = errno;
    status = -1;
  }
  if (status < 0) {
    reason = h5::failure_reason();
    ::unlink(copy.c_str());
    return status;
  }
  // The name now leads to the copy: it is the run's output under that name.
  io::run_output_note(name);
  return 0;
}

}  // namespace tna::tmd_detail
