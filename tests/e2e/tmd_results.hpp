// The times, the node temperatures and the link flows of a results file
// (.TMD), read through the HDF5 C library: the independent reader of the
// end-to-end tests.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/hdf5_handles.hpp"

namespace tna::testing {

struct TmdResults {
  std::vector<double> times;
  std::vector<std::int32_t> nodes;                // user node numbers, in file order
  std::vector<std::vector<double>> temperatures;  // [time][node]
};

// The nodes of `kind` ("thermalNodes" or "fluidNodes"); their temperature is
// the first real column. Empty when the file cannot be read.
inline TmdResults read_tmd_results(const std::filesystem::path& file, const std::string& kind = "thermalNodes") {
  TmdResults r;
  h5::QuietErrors quiet;
  const h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!f.ok()) return r;
  auto dims = [](hid_t d) {
    const h5::Handle space(H5Dget_space(d), H5Sclose);
    hsize_t e[3] = {0, 0, 0};
    H5Sget_simple_extent_dims(space.get(), e, nullptr);
    return std::vector<hsize_t>(e, e + 3);
  };
  const h5::Handle times(H5Dopen2(f.get(), "/AnalysisSet1/DataGroup1/times", H5P_DEFAULT), H5Dclose);
  const h5::Handle nodes(H5Dopen2(f.get(), ("/AnalysisSet1/" + kind).c_str(), H5P_DEFAULT), H5Dclose);
  const h5::Handle real(H5Dopen2(f.get(), ("/AnalysisSet1/DataGroup1/" + kind + "RealData").c_str(), H5P_DEFAULT),
                        H5Dclose);
  if (!times.ok() || !nodes.ok() || !real.ok()) return r;
  r.times.resize(dims(times.get())[0]);
  H5Dread(times.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, r.times.data());
  const std::vector<hsize_t> nd = dims(nodes.get());
  std::vector<std::int32_t> pairs(nd[0] * nd[1]);
  H5Dread(nodes.get(), H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, pairs.data());
  for (hsize_t k = 0; k < nd[0]; ++k) r.nodes.push_back(pairs[k * nd[1]]);
  const std::vector<hsize_t> rd = dims(real.get());
  std::vector<double> all(rd[0] * rd[1] * rd[2]);
  H5Dread(real.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data());
  for (hsize_t t = 0; t < rd[0]; ++t) {
    std::vector<double> row;
    for (hsize_t n = 0; n < rd[1]; ++n) row.push_back(all[(t * rd[1] + n) * rd[2]]);  // column 0: temperature
    r.temperatures.push_back(row);
  }
  return r;
}

// The mass-flow links of a results file: per time, the flow of every row of
// conductorsM_GP, in the file's row order.
struct TmdLinks {
  std::vector<std::vector<double>> flows;  // [time][link]
};

inline TmdLinks read_tmd_links(const std::filesystem::path& file) {
  TmdLinks r;
  h5::QuietErrors quiet;
  const h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!f.ok()) return r;
  const h5::Handle data(H5Dopen2(f.get(), "/AnalysisSet1/DataGroup1/conductorDataM", H5P_DEFAULT), H5Dclose);
  if (!data.ok()) return r;
  const h5::Handle space(H5Dget_space(data.get()), H5Sclose);
  hsize_t e[3] = {0, 0, 0};
  H5Sget_simple_extent_dims(space.get(), e, nullptr);
  std::vector<double> all(e[0] * e[1] * e[2]);
  H5Dread(data.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data());
  for (hsize_t t = 0; t < e[0]; ++t) {
    std::vector<double> row;
    for (hsize_t l = 0; l < e[1]; ++l) row.push_back(all[(t * e[1] + l) * e[2]]);  // value, activity
    r.flows.push_back(row);
  }
  return r;
}

// The filter mask of the first chunk of the thermal nodes' real data: 0
// through the deflate filter (a compressed file), 1 unfiltered (the filter
// skipped: a file left uncompressed); -1 when it cannot be read.
inline int tmd_first_chunk_mask(const std::filesystem::path& file) {
  h5::QuietErrors quiet;
  const h5::Handle f(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  const h5::Handle data(f.ok() ? H5Dopen2(f.get(), "/AnalysisSet1/DataGroup1/thermalNodesRealData", H5P_DEFAULT) : -1,
                        H5Dclose);
  const hsize_t origin[3] = {0, 0, 0};
  unsigned mask = 0;
  haddr_t address = 0;
  hsize_t size = 0;
  if (!data.ok() || H5Dget_chunk_info_by_coord(data.get(), origin, &mask, &address, &size) < 0) return -1;
  return static_cast<int>(mask);
}

}  // namespace tna::testing
