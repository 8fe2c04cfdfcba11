// HDF5 identifiers as scoped values, and a guard that keeps the library's own
// error-stack printing quiet while our code reports failures itself (or, in
// a run, note_failures_for_the_process, which keeps it quiet for good).
//
//   h5::Handle file(H5Fopen(name, H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
//   if (!file.ok()) ...            // the identifier is closed when `file` goes
//
// A Handle owns one identifier and closes it with the routine it was given;
// moving hands the identifier on, release() gives it up without closing.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/iostat.hpp"

namespace tna::h5 {

class Handle {
 public:
  Handle() = default;
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Handle(Handle&& o) noexcept : id_(std::exchange(o.id_, -1)), close_(o.close_) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, -1);
      close_ = o.close_;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  void reset() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
    id_ = -1;
  }
  hid_t release() { return std::exchange(id_, -1); }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_ = -1;
  herr_t (*close_)(hid_t) = nullptr;
};

// Closes any object identifier (group, dataset, named type).
inline herr_t close_object(hid_t id) { return H5Oclose(id); }

// The system's error number (errno) behind a failed HDF5 call made under
// QuietErrors: the library's file drivers name it in the descriptions of
// their error stack ("..., errno = 28, error message = '...'"). The first one
// found is kept until clear_system_error(); 0 when none was found.
inline int& last_system_error() {
  static int error = 0;
  return error;
}
// The library's own words for the innermost step of its last failure under
// QuietErrors ("file signature not found"); kept like last_system_error.
inline std::string& last_library_error() {
  static std::string text;
  return text;
}
inline void clear_system_error() {
  last_system_error() = 0;
  last_library_error().clear();
}

// Whether a call of the library failed in this process while its failures
// were noted (under QuietErrors; in a run, everywhere). A call that fails on
// a file - its create, a write, its close, on a full disk - may leave the
// file in the library's hands where no identifier leads to it: its count of
// open objects (H5Fget_obj_count) does not see it, and ending the library
// (H5close) finds it and cannot ("infinite loop closing library" on
// standard error). Never cleared: the library holds it until the process
// ends.
inline bool& call_failed() {
  static bool failed = false;
  return failed;
}

namespace detail {

inline herr_t find_errno(unsigned, const H5E_error2_t* entry, void* found) {
  int& n = *static_cast<int*>(found);
  if (n != 0 || entry == nullptr || entry->desc == nullptr) return 0;
  static constexpr char kKey[] = "errno = ";
  const char* at = std::strstr(entry->desc, kKey);
  if (at == nullptr) return 0;
  int value = 0;
  for (const char* c = at + sizeof kKey - 1; *c >= '0' && *c <= '9' && value < 100000; ++c)
    value = value * 10 + (*c - '0');
  n = value;
  return 0;
}

inline herr_t innermost_text(unsigned, const H5E_error2_t* entry, void* text) {
  if (entry != nullptr && entry->desc != nullptr) *static_cast<std::string*>(text) = entry->desc;
  return 0;
}

// The library calls this when one of its calls fails, instead of printing
// the error stack.
inline herr_t note_system_error(hid_t stack, void*) {
  call_failed() = true;
  int found = 0;
  H5Ewalk2(stack, H5E_WALK_DOWNWARD, find_errno, &found);
  if (found > 0 && last_system_error() == 0) last_system_error() = found;
  if (last_library_error().empty()) {
    std::string text;
    H5Ewalk2(stack, H5E_WALK_DOWNWARD, innermost_text, &text);
    last_library_error() = text.substr(0, 200);
  }
  return 0;
}

// The same outside QuietErrors: the failure is noted, nothing printed.
inline herr_t note_failure(hid_t, void*) {
  call_failed() = true;
  return 0;
}

}  // namespace detail

// From now on the library prints nothing of its own on a failure, anywhere
// in the process, and notes it (call_failed): every caller reports a failure
// itself, with the system's reason (QuietErrors restores this, not the
// printing).
inline void note_failures_for_the_process() { H5Eset_auto2(H5E_DEFAULT, detail::note_failure, nullptr); }

// Silences the library's automatic error-stack printing while alive; the
// system error behind a failure is kept (last_system_error).
class QuietErrors {
 public:
  QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
    H5Eset_auto2(H5E_DEFAULT, detail::note_system_error, nullptr);
  }
  ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
};

// Why the library's last call under QuietErrors failed: the system's reason
// when the library names one ("no locks available"), else the library's own
// words; empty when neither was kept.
inline std::string failure_reason() {
  if (last_system_error() > 0) return io::status_reason(io::kErrnoBase + last_system_error());
  return last_library_error();
}

// A file access property list under which the library takes no lock of its
// own on the file (an invalid handle when the library refuses one): the run's
// lock on its progress-monitor file (runtime/run_lock.hpp) keeps runs apart,
// and a file system without locks still lets the run read and write its
// files.
inline Handle file_access_without_library_lock() {
  Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (fapl.ok() && H5Pset_file_locking(fapl.get(), false, true) < 0) fapl.reset();
  return fapl;
}

// A memory compound type that holds the fixed-length string member `field` of
// a file type as a blank-padded string of `size` characters in the member's
// character set; an invalid handle when the library refuses one of the steps.
inline Handle string_member_memory_type(hid_t member_type, const char* field, std::size_t size) {
  Handle str(H5Tcopy(H5T_C_S1), H5Tclose);
  Handle mem(H5Tcreate(H5T_COMPOUND, size), H5Tclose);
  if (!str.ok() || !mem.ok() || H5Tset_size(str.get(), size) < 0 || H5Tset_strpad(str.get(), H5T_STR_SPACEPAD) < 0 ||
      H5Tset_cset(str.get(), H5Tget_cset(member_type)) < 0 || H5Tinsert(mem.get(), field, 0, str.get()) < 0) {
    return Handle();
  }
  return mem;
}

// The n strings of `size` characters stored one after another in raw, each
// ended at its first NUL (terminated strings of other writers) and
// blank-padded back to `size`.
inline std::vector<std::string> fixed_strings(const std::vector<char>& raw, std::int64_t n, std::size_t size) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    std::string s(raw.data() + static_cast<std::size_t>(i) * size, size);
    const std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.replace(nul, std::string::npos, s.size() - nul, ' ');
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tna::h5
