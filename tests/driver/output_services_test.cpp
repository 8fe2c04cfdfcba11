// The HDF5 library as a run opens it (register_output_services): a call of
// the library that fails, anywhere in the run, prints nothing of the
// library's own on standard error (the caller reports it, with the system's
// reason), and is noted, so that the close-down leaves the library open where
// it may still hold what the call left (tests/e2e/full_disk_test.cpp,
// FullDiskAtTheCloseDown).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/run_services.hpp"
#include "runtime/hdf5_handles.hpp"
#include "store/run_setup.hpp"
#include "tests/support/text_files.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

namespace fs = std::filesystem;

TEST(OutputServices, AFailedCallOfTheLibraryPrintsNothingOnStandardErrorAndIsNoted) {
  reset_all_for_tests();
  register_run_services();
  run_setup_hooks().hdf5_open();
  const fs::path errors = fs::temp_directory_path() / ("tna_output_services_" + std::to_string(::getpid()));
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ASSERT_GE(::dup2(file, 2), 0);
  // Outside any QuietErrors: the library's default would print its error
  // stack here.
  const hid_t opened = H5Fopen("no such results file.TMD", H5F_ACC_RDONLY, H5P_DEFAULT);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_LT(opened, 0);
  EXPECT_EQ(read_text(errors), "");
  EXPECT_TRUE(h5::call_failed());
  fs::remove(errors);
  reset_all_for_tests();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
