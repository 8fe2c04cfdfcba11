// Folders that pass the write check (access(W_OK) on the folder) but make no
// file, as a run meets them: a file system with no free inode, and a folder
// of the kernel's own under /sys. Each says why it cannot be had here (a
// test then skips that variant): a mount needs the right to mount, /sys/kernel
// passes the write check for root only.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tna::testing {

// A small tmpfs mounted at a fresh folder, every inode of it taken by files
// made before the test: a new file there fails with "no space left on
// device", while the folder may be written. Unmounted and removed at the end.
class NoInodeFolder {
 public:
  explicit NoInodeFolder(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() / ("tna_no_inode_" + std::to_string(::getpid()) + "_" + tag)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    if (::mount("tna_no_inode", path_.c_str(), "tmpfs", 0, "size=1m,nr_inodes=8,mode=0755") != 0) {
      why_not_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    // Fill the inodes: the last file that fails says the file system is full.
    int last_errno = 0;
    for (int k = 0; k < 64 && last_errno == 0; ++k) {
      const int fd = ::open((path_ / ("taken" + std::to_string(k))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        last_errno = errno;
      } else {
        ::close(fd);
      }
    }
    if (last_errno != ENOSPC) {
      why_not_ = "the tmpfs did not run out of inodes";
    } else if (::access(path_.c_str(), W_OK | X_OK) != 0) {
      why_not_ = "the tmpfs may not be written";
    }
  }
  ~NoInodeFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  NoInodeFolder(const NoInodeFolder&) = delete;
  NoInodeFolder& operator=(const NoInodeFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Empty when the folder is as described; else why not.
  const std::string& why_not() const { return why_not_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

// /sys/kernel: a folder of the kernel's own, which root may write by its mode
// but in which no file can be made ("permission denied"). Empty when it is
// so here; else why not.
inline const char* const kKernelFolder = "/sys/kernel";
inline std::string kernel_folder_why_not() {
  if (::access(kKernelFolder, W_OK | X_OK) != 0) return std::string("/sys/kernel fails the write check here");
  const std::string probe = std::string(kKernelFolder) + "/tna_probe_" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return "/sys/kernel takes new files here";
  }
  return {};
}

}  // namespace tna::testing
