// Reads framed unformatted records out of arbitrary bytes through a numbered
// unit: whole records into buffers of several sizes, records into items,
// skips, and a write in the middle of a file. Every answer is checked against
// an independent reading of the same bytes; a disagreement aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/units.hpp"
#include "tests/runtime/records_reference.hpp"

namespace {

using tna::testing::ReadOp;
using tna::testing::ReadPlan;

// One scratch file per fuzzing process, removed when it ends.
const std::string& scratch_path() {
  static const std::string path = [] {
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(dir) + "/tna-records-fuzz-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    ::close(fd);
    return name;
  }();
  return path;
}

void remove_scratch() { ::unlink(scratch_path().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_path();
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> file(data, size);
  // The last byte also steers buffer sizes, item sizes and where a write goes.
  const std::size_t t = size > 0 ? data[size - 1] : 0;
  std::vector<ReadPlan> plans;
  plans.push_back({{{ReadOp::kRecord, {64}}}});
  plans.push_back({{{ReadOp::kRecord, {0}}}});
  plans.push_back({{{ReadOp::kItems, {4, 8}}}});
  plans.push_back({{{ReadOp::kSkip, {}}}});
  plans.push_back({{{ReadOp::kRecord, {t % 37}}, {ReadOp::kItems, {t % 5, t % 11, 3}}, {ReadOp::kSkip, {}}}});
  plans.push_back({{{ReadOp::kRecord, {t % 23}}}, static_cast<int>(t % 3), t % 17});
  for (const ReadPlan& plan : plans) {
    const std::string fault = tna::testing::check_reads(10, scratch_path(), file, plan);
    if (!fault.empty()) {
      std::fprintf(stderr, "records_fuzz: %s\n", fault.c_str());
      std::abort();
    }
  }
  return 0;
}
