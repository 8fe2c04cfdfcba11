// A small disk whose free space is counted in kilobytes: an ext2 file system
// of 1 kB blocks, none of them kept back for root, in a file of this test
// mounted through a loop device at a fresh folder; unmounted and removed at
// the end. A tmpfs counts its space in pages (4 kB), so "1 kB left" can only
// be had on such a disk. why_not() says why it cannot be had here: a mount
// needs the right to mount and a loop device, the file system is made with
// mkfs.ext2.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/command_output.hpp"

namespace tna::testing {

class KilobyteDisk {
 public:
  static constexpr std::uint64_t kBlock = 1024;

  // `megabytes` of space, `inodes` files at most.
  KilobyteDisk(const std::string& tag, int megabytes, int inodes = 256)
      : path_(std::filesystem::temp_directory_path() / ("tna_kilobyte_disk_" + std::to_string(::getpid()) + "_" + tag)),
        image_(path_.string() + ".img") {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    int status = 0;
    const std::string made = command_output("mkfs.ext2 -q -F -b 1024 -m 0 -N " + std::to_string(inodes) + " " +
                                                image_.string() + " " + std::to_string(megabytes * 1024),
                                            status);
    if (status != 0) {
      why_not_ = "an ext2 file system cannot be made here: " + made;
      return;
    }
    const std::string mounted = command_output("mount -o loop " + image_.string() + " " + path_.string(), status);
    if (status != 0) {
      why_not_ = "a file system in a file cannot be mounted here: " + mounted;
      return;
    }
    mounted_ = true;
  }
  ~KilobyteDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);  // the loop device goes with it (mount's autoclear)
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::remove(image_, ignored);
  }
  KilobyteDisk(const KilobyteDisk&) = delete;
  KilobyteDisk& operator=(const KilobyteDisk&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Empty when the disk is as described; else why not.
  const std::string& why_not() const { return why_not_; }

  // The bytes a new write may take, as the system counts them.
  std::uint64_t free_bytes() const {
    struct statvfs st {};
    if (::statvfs(path_.c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
  }

  // Fills the disk until `left` bytes (a multiple of kBlock) are free: a
  // large file FILL, then files of one block each (FILL<k>, which need no
  // block of the file system's own beside their data) to the block. False
  // when it cannot.
  bool fill_leaving(std::uint64_t left) const {
    const std::uint64_t margin = 64 * kBlock;  // for the blocks that index FILL's
    const std::uint64_t free_now = free_bytes();
    if (left % kBlock != 0 || free_now < left + margin) return false;
    if (!write_file(path_ / "FILL", free_now - left - margin)) return false;
    for (int k = 0; free_bytes() > left; ++k)
      if (!write_file(path_ / ("FILL" + std::to_string(k)), kBlock)) return false;
    return free_bytes() == left;
  }

 private:
  static bool write_file(const std::filesystem::path& file, std::uint64_t bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
    return ::close(fd) == 0 && written;
  }

  std::filesystem::path path_;
  std::filesystem::path image_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace tna::testing
