// Files that may not be written, also for tests run as root: root writes a
// read-only file through its capability to override file permissions. These
// helpers take that capability (and the one to override search permissions)
// away, so that a file's mode decides as it does for any user:
//
// - NoFileOverride: for the test's own process while it lives (the
//   capabilities stay permitted and come back at its end);
// - drop_file_override_for_exec(): in a child about to run a program; the
//   program starts without them (they leave the child's bounding set too).
//
// Without those capabilities (an ordinary user) both do nothing. Whether a
// file is then really unwritable is for the test to check (can_write).
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace tna::testing {

namespace file_override_detail {

inline bool set_effective(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    const unsigned bit = 1u << (cap % 32);
    if (on) {
      data[cap / 32].effective |= bit & data[cap / 32].permitted;
    } else {
      data[cap / 32].effective &= ~bit;
      data[cap / 32].inheritable &= ~bit;
    }
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace file_override_detail

class NoFileOverride {
 public:
  NoFileOverride() { file_override_detail::set_effective(false); }
  ~NoFileOverride() { file_override_detail::set_effective(true); }
  NoFileOverride(const NoFileOverride&) = delete;
  NoFileOverride& operator=(const NoFileOverride&) = delete;
};

inline void drop_file_override_for_exec() {
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
  file_override_detail::set_effective(false);
}

// Whether this process may open the file for writing (nothing is written).
inline bool can_write(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tna::testing
