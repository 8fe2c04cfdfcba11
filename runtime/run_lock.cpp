#include "runtime/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/iostat.hpp"
#include "runtime/text.hpp"

namespace tna::io {

namespace {

struct Lock {
  int fd = -1;
  std::string path;
  bool created = false;  // the file did not exist before the lock was taken
};

Lock& lock() {
  static Lock l;
  return l;
}

int errno_status() { return kErrnoBase + (errno != 0 ? errno : EIO); }

// Whether `path` still leads to the file open on `fd`.
bool still_named(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

int run_lock_take(std::string_view path) {
  const std::string name(text_trimmed(path));
  if (name.empty() || name.find('\0') != std::string::npos) return kFileNotFound;
  Lock& l = lock();
  if (l.fd >= 0) {
    if (l.path == name && still_named(l.fd, name)) return kOk;
    run_lock_release();
  }
  // Each pass either takes the lock, finds it held, or finds that the file
  // it locked was removed by a run that has just ended; a few passes suffice
  // unless runs keep ending in between.
  constexpr int kPasses = 100;
  for (int pass = 0; pass < kPasses; ++pass) {
    errno = 0;
    bool created = true;
    // Opened without blocking: a FIFO of the name must not stop the run
    // here; it is refused below.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      errno = 0;
      fd = ::open(name.c_str(), O_RDWR | kFlags);
      if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(name.c_str(), O_RDONLY | kFlags);
      if (fd < 0 && errno == ENOENT) {
        // Removed in between: again. A name that is still there leads
        // nowhere (a symbolic link to no file): that is the answer.
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) continue;
        errno = ENOENT;
      }
    }
    if (fd < 0) return errno_status();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return kNotRegular;
    }
    int taken = 0;
    do {
      errno = 0;
      taken = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
      const int status = errno == EWOULDBLOCK ? kLocked : errno_status();
      ::close(fd);
      return status;
    }
    if (still_named(fd, name)) {
      l.fd = fd;
      l.path = name;
      l.created = created;
      return kOk;
    }
    ::close(fd);
  }
  return kLocked;
}

void run_lock_release() {
  Lock& l = lock();
  if (l.fd >= 0) ::close(l.fd);
  l = Lock{};
}

void run_lock_release_unused() {
  Lock& l = lock();
  struct stat st {};
  if (l.fd >= 0 && l.created && ::fstat(l.fd, &st) == 0 && st.st_size == 0 && still_named(l.fd, l.path)) {
    ::unlink(l.path.c_str());
  }
  run_lock_release();
}

bool run_lock_held() { return lock().fd >= 0; }

}  // namespace tna::io
