// A regular file that cannot grow, as a file on a full disk: a file in
// memory sealed against growing, so that every write to it fails with the
// system's reason ("operation not permitted") while it stays a regular file
// to whoever opens it (a run refuses a device such as /dev/full as no
// regular file before it writes there). Its path, /proc/<pid>/fd/<n>, leads
// to it from this process and from its children while the object lives:
// link a run's file name to it.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace tna::testing {

class FileThatCannotGrow {
 public:
  FileThatCannotGrow() : fd_(::memfd_create("cannot-grow", MFD_ALLOW_SEALING | MFD_CLOEXEC)) {
    if (fd_ >= 0 && ::fcntl(fd_, F_ADD_SEALS, F_SEAL_GROW) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileThatCannotGrow() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileThatCannotGrow(const FileThatCannotGrow&) = delete;
  FileThatCannotGrow& operator=(const FileThatCannotGrow&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::string path() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
};

}  // namespace tna::testing
