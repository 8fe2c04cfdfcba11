// Folders that pass the write check (access(W_OK) on the folder) but make no
// file, or only a few, as a run meets them: a file system with no free
// inode or one or two left, and a folder of the kernel's own under /sys. Each says why it cannot be had here (a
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
#include <vector>

namespace tna::testing {

// A small tmpfs mounted at a fresh folder (`options` as for mount -o),
// unmounted and removed at the end. why_not() says why it cannot be had
// here: a mount needs the right to mount.
class TmpfsFolder {
 public:
  TmpfsFolder(const std::string& tag, const std::string& options)
      : path_(std::filesystem::temp_directory_path() / ("tna_tmpfs_" + std::to_string(::getpid()) + "_" + tag)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    if (::mount("tna_tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Empty when the folder is as described; else why not.
  const std::string& why_not() const { return why_not_; }

  // Takes every free inode of the file system but `left` by empty files
  // "taken<k>" in `folder` (the mount's own by default): a new file beyond
  // them fails with "no space left on device", while the folder may be
  // written. False, and why_not() says why, when it is not so.
  bool leave_inodes(int left, const std::filesystem::path& folder = {}) {
    const std::filesystem::path in = folder.empty() ? path_ : folder;
    std::vector<std::filesystem::path> taken;
    int last_errno = 0;
    for (int k = 0; k < 100000 && last_errno == 0; ++k) {
      const std::filesystem::path file = in / ("taken" + std::to_string(k));
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        last_errno = errno;
      } else {
        ::close(fd);
        taken.push_back(file);
      }
    }
    if (last_errno != ENOSPC || taken.size() < static_cast<std::size_t>(left)) {
      why_not_ = "the tmpfs did not run out of inodes";
      return false;
    }
    for (int k = 0; k < left; ++k) {
      std::filesystem::remove(taken.back());
      taken.pop_back();
    }
    if (::access(in.c_str(), W_OK | X_OK) != 0) {
      why_not_ = "the tmpfs may not be written";
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

// A small tmpfs mounted at a fresh folder, every inode of it taken by files
// made before the test: a new file there fails with "no space left on
// device", while the folder may be written. Unmounted and removed at the end.
class NoInodeFolder : public TmpfsFolder {
 public:
  explicit NoInodeFolder(const std::string& tag) : TmpfsFolder("no_inode_" + tag, "size=1m,nr_inodes=8,mode=0755") {
    if (why_not().empty()) leave_inodes(0);
  }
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
