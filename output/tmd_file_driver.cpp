// The ordered file driver of the results files (see tmd_file_driver.hpp).
#include "output/tmd_file_driver.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "runtime/hdf5_handles.hpp"

namespace tna {

namespace {

// A write the library asked for, held until the next flush.
struct HeldWrite {
  H5FD_mem_t kind = H5FD_MEM_DEFAULT;
  std::vector<unsigned char> bytes;
};

struct DriverState {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  haddr_t eoa = 0;             // the library's end of allocated space
  haddr_t eof = 0;             // the file's length on disk
  haddr_t on_disk_eoa = 0;     // the end of allocated space the superblock on disk holds
  haddr_t superblock_eoa = 0;  // the one the held superblock holds
  bool cut_asked = false;      // the library asked for the file to end at its end of allocated space
  std::map<haddr_t, HeldWrite> held;
};

// The library's file record first, as the library requires of a driver.
struct DriverFile {
  H5FD_t pub;
  DriverState* state;
};
static_assert(std::is_standard_layout_v<DriverFile>);

DriverState& state_of(const H5FD_t* file) { return *reinterpret_cast<const DriverFile*>(file)->state; }

constexpr haddr_t kMaxAddress = (static_cast<haddr_t>(1) << 62) - 1;

// A failure with the system's reason, worded as the library's own driver
// words it ("..., errno = 28, error message = 'No space left on device'"),
// so that the writer's report names the reason.
herr_t failure(const char* routine, const char* what, int error) {
  H5Epush2(H5E_DEFAULT, __FILE__, routine, __LINE__, H5E_ERR_CLS, H5E_VFL,
           std::strcmp(routine, "read") == 0 ? H5E_READERROR : H5E_WRITEERROR,
           "%s failed: errno = %d, error message = '%s'", what, error, std::strerror(error));
  return -1;
}

// The whole of `size` bytes at `addr`; 0, or the failing call's errno.
int write_all(int fd, const unsigned char* bytes, std::size_t size, haddr_t addr) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(addr));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
    addr += static_cast<haddr_t>(n);
  }
  return 0;
}

// The level of a version-1 index node ("TREE", type, level), 0 for anything else.
int node_level(const HeldWrite& w) {
  if (w.bytes.size() < 6 || std::memcmp(w.bytes.data(), "TREE", 4) != 0) return 0;
  return w.bytes[5];
}

// Puts the held writes into the file in the order of tmd_file_driver.hpp.
herr_t commit(DriverState& s) {
  if (s.held.empty() && !s.cut_asked) return 0;
  haddr_t end = s.eoa;
  for (const auto& [addr, w] : s.held) end = std::max(end, addr + w.bytes.size());
  if (end > s.eof) {
    if (::ftruncate(s.fd, static_cast<off_t>(end)) != 0) return failure("write", "file extension", errno);
    s.eof = end;
  }
  using Entry = std::pair<const haddr_t, HeldWrite>;
  std::vector<const Entry*> order;
  order.reserve(s.held.size());
  for (const Entry& e : s.held) order.push_back(&e);
  // The rank of a write in the order: superblock, new space, then in place
  // raw data, other metadata, index nodes (root first) and object headers.
  auto rank = [&](const Entry* e) -> int {
    const HeldWrite& w = e->second;
    if (w.kind == H5FD_MEM_SUPER) return 0;
    if (e->first >= s.on_disk_eoa) return 1;
    if (w.kind == H5FD_MEM_DRAW) return 2;
    if (w.kind == H5FD_MEM_BTREE) return 4;
    if (w.kind == H5FD_MEM_OHDR) return 5;
    return 3;
  };
  std::stable_sort(order.begin(), order.end(), [&](const Entry* a, const Entry* b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 4) return node_level(a->second) > node_level(b->second);
    return false;  // the map's address order
  });
  bool superblock = false;
  for (const Entry* e : order) {
    if (const int error = write_all(s.fd, e->second.bytes.data(), e->second.bytes.size(), e->first); error != 0)
      return failure("write", "file write", error);
    superblock = superblock || e->second.kind == H5FD_MEM_SUPER;
  }
  s.held.clear();
  if (superblock) s.on_disk_eoa = s.superblock_eoa;
  if (s.cut_asked) {
    s.cut_asked = false;
    if (s.eof != s.eoa) {
      if (::ftruncate(s.fd, static_cast<off_t>(s.eoa)) != 0) return failure("write", "file truncate", errno);
      s.eof = s.eoa;
    }
  }
  return 0;
}

H5FD_t* driver_open(const char* name, unsigned flags, hid_t, haddr_t maxaddr) {
  if (name == nullptr || *name == '\0' || maxaddr == 0 || maxaddr == HADDR_UNDEF || maxaddr > kMaxAddress) {
    failure("open", "file open (bad arguments)", EINVAL);
    return nullptr;
  }
  int o = (flags & H5F_ACC_RDWR) != 0 ? O_RDWR : O_RDONLY;
  if ((flags & H5F_ACC_TRUNC) != 0) o |= O_TRUNC;
  if ((flags & H5F_ACC_CREAT) != 0) o |= O_CREAT;
  if ((flags & H5F_ACC_EXCL) != 0) o |= O_EXCL;
  const int fd = ::open(name, o | O_CLOEXEC, 0666);
  if (fd < 0) {
    failure("open", "unable to open file", errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failure("open", "unable to fstat file", errno);
    ::close(fd);
    return nullptr;
  }
  auto* state = new DriverState;
  state->fd = fd;
  state->device = st.st_dev;
  state->inode = st.st_ino;
  state->eof = static_cast<haddr_t>(st.st_size);
  state->on_disk_eoa = state->eof;  // whatever the file holds is taken as referred to
  auto* file = new DriverFile{};
  file->state = state;
  return &file->pub;
}

herr_t driver_close(H5FD_t* file) {
  auto* f = reinterpret_cast<DriverFile*>(file);
  DriverState& s = *f->state;
  herr_t status = commit(s);
  if (::close(s.fd) != 0 && status >= 0) status = failure("close", "unable to close file", errno);
  delete f->state;
  delete f;
  return status;
}

int driver_cmp(const H5FD_t* a, const H5FD_t* b) {
  const DriverState &x = state_of(a), &y = state_of(b);
  if (x.device != y.device) return x.device < y.device ? -1 : 1;
  if (x.inode != y.inode) return x.inode < y.inode ? -1 : 1;
  return 0;
}

// The default driver's features but the metadata write accumulator (and the
// single-writer/multiple-reader mode).
constexpr unsigned long kFeatures = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_DATA_SIEVE |
                                    H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE |
                                    H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;

herr_t driver_query(const H5FD_t*, unsigned long* flags) {
  if (flags != nullptr) *flags = kFeatures;
  return 0;
}

haddr_t driver_get_eoa(const H5FD_t* file, H5FD_mem_t) { return state_of(file).eoa; }

herr_t driver_set_eoa(H5FD_t* file, H5FD_mem_t, haddr_t addr) {
  if (addr > kMaxAddress) return failure("write", "address beyond the driver's range", EFBIG);
  state_of(file).eoa = addr;
  return 0;
}

haddr_t driver_get_eof(const H5FD_t* file, H5FD_mem_t) {
  const DriverState& s = state_of(file);
  haddr_t end = s.eof;
  for (const auto& [addr, w] : s.held) end = std::max(end, addr + w.bytes.size());
  return end;
}

herr_t driver_get_handle(H5FD_t* file, hid_t, void** handle) {
  if (handle == nullptr) return failure("read", "no handle asked for", EINVAL);
  *handle = &state_of(file).fd;
  return 0;
}

herr_t driver_read(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer) {
  DriverState& s = state_of(file);
  if (addr == HADDR_UNDEF || addr + size > s.eoa)
    return failure("read", "read beyond the end of allocated space", EINVAL);
  if (size == 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // What the file holds (zeros beyond its end) ...
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(s.fd, out + done, size - done, static_cast<off_t>(addr + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("read", "file read", errno);
    }
    if (n == 0) {
      std::memset(out + done, 0, size - done);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // ... with the held writes over it, in address order (they do not overlap).
  auto it = s.held.upper_bound(addr);
  if (it != s.held.begin()) --it;
  for (; it != s.held.end() && it->first < addr + size; ++it) {
    const haddr_t from = std::max(addr, it->first);
    const haddr_t to = std::min<haddr_t>(addr + size, it->first + it->second.bytes.size());
    if (from < to) std::memcpy(out + (from - addr), it->second.bytes.data() + (from - it->first), to - from);
  }
  return 0;
}

herr_t driver_write(H5FD_t* file, H5FD_mem_t kind, hid_t, haddr_t addr, size_t size, const void* buffer) {
  DriverState& s = state_of(file);
  if (addr == HADDR_UNDEF || addr + size > s.eoa)
    return failure("write", "write beyond the end of allocated space", EINVAL);
  if (size == 0) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (kind == H5FD_MEM_SUPER) s.superblock_eoa = s.eoa;
  // The write replaces what it covers of held writes; a held write that it
  // covers in part keeps the rest, merged into this one so that held writes
  // never overlap (the merged write keeps the later kind).
  haddr_t first = addr, last = addr + size;
  auto it = s.held.upper_bound(addr);
  if (it != s.held.begin()) --it;
  while (it != s.held.end() && it->first < last) {
    if (it->first + it->second.bytes.size() <= first) {
      ++it;
      continue;
    }
    first = std::min(first, it->first);
    last = std::max<haddr_t>(last, it->first + it->second.bytes.size());
    ++it;
  }
  HeldWrite merged;
  merged.kind = kind;
  merged.bytes.assign(last - first, 0);
  for (auto m = s.held.lower_bound(first); m != s.held.end() && m->first < last;) {
    std::memcpy(merged.bytes.data() + (m->first - first), m->second.bytes.data(), m->second.bytes.size());
    m = s.held.erase(m);
  }
  std::memcpy(merged.bytes.data() + (addr - first), in, size);
  s.held[first] = std::move(merged);
  return 0;
}

herr_t driver_flush(H5FD_t* file, hid_t, hbool_t) { return commit(state_of(file)); }

herr_t driver_truncate(H5FD_t* file, hid_t, hbool_t) {
  // Done after the held writes: the superblock that goes with the new end
  // of allocated space is in the file first.
  state_of(file).cut_asked = true;
  return 0;
}

herr_t driver_lock(H5FD_t* file, hbool_t rw) {
  if (::flock(state_of(file).fd, (rw ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    return failure("open", "unable to lock file", errno);
  return 0;
}

herr_t driver_unlock(H5FD_t* file) {
  if (::flock(state_of(file).fd, LOCK_UN) != 0) return failure("close", "unable to unlock file", errno);
  return 0;
}

const H5FD_class_t kOrderedDriver = {
    "tna_ordered",         // name
    kMaxAddress,           // maxaddr
    H5F_CLOSE_WEAK,        // fc_degree
    nullptr,               // terminate
    nullptr,               // sb_size
    nullptr,               // sb_encode
    nullptr,               // sb_decode
    0,                     // fapl_size
    nullptr,               // fapl_get
    nullptr,               // fapl_copy
    nullptr,               // fapl_free
    0,                     // dxpl_size
    nullptr,               // dxpl_copy
    nullptr,               // dxpl_free
    driver_open,           // open
    driver_close,          // close
    driver_cmp,            // cmp
    driver_query,          // query
    nullptr,               // get_type_map
    nullptr,               // alloc
    nullptr,               // free
    driver_get_eoa,        // get_eoa
    driver_set_eoa,        // set_eoa
    driver_get_eof,        // get_eof
    driver_get_handle,     // get_handle
    driver_read,           // read
    driver_write,          // write
    driver_flush,          // flush
    driver_truncate,       // truncate
    driver_lock,           // lock
    driver_unlock,         // unlock
    H5FD_FLMAP_DICHOTOMY,  // fl_map
};

// Whether `id` is still this driver's: the library forgets its drivers when
// it is closed and may give the number to another one (told apart by its
// features).
bool is_ours(hid_t id) {
  unsigned long features = 0;
  if (id < 0 || H5Iis_valid(id) <= 0 || H5Iget_type(id) != H5I_VFL) return false;
  h5::QuietErrors quiet;
  return H5FDdriver_query(id, &features) >= 0 && features == kFeatures;
}

// The driver's identifier: registered on first use, and again after the
// library was closed.
hid_t driver_id() {
  static hid_t id = -1;
  if (!is_ours(id)) id = H5FDregister(&kOrderedDriver);
  return id;
}

}  // namespace

herr_t tmd_use_ordered_driver(hid_t fapl) {
  const hid_t id = driver_id();
  if (id < 0) return -1;
  return H5Pset_driver(fapl, id, nullptr);
}

}  // namespace tna
