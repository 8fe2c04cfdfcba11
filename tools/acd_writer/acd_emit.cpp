// Layout -> HDF5 file.
#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/hdf5_handles.hpp"
#include "tools/acd_writer/acd_layout.hpp"

namespace tna::acd::layout {

// Bytes of one element in the file. A text member's textSize may be 0 here, so the callers raise
// it to 1 to match atomic_type.
std::size_t element_size(const Member& member) {
  switch (member.elem) {
    case Elem::Int32: return 4;
    case Elem::Real64: return 8;
    case Elem::Text: return member.textSize;
  }
  return 0;
}

namespace {

using h5::Handle;
using h5::QuietErrors;

// Error-stack walk callback. It keeps the description of the first record visited (number 0) and
// returns 0 so the walk goes on harmlessly.
herr_t first_error(unsigned n, const H5E_error2_t* e, void* out) {
  if (n == 0 && e->desc != nullptr) *static_cast<std::string*>(out) = e->desc;
  return 0;
}

// Builds "cannot <what> <where>", with "/" for an empty path (the file's root), and adds the first
// HDF5 error description when there is one.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::string detail;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, first_error, &detail);
  std::string message = "cannot " + what + " " + (where.empty() ? std::string("/") : where);
  if (!detail.empty()) message += " (HDF5: " + detail + ")";
  throw WriteError(message);
}

H5T_str_t strpad(StringPad pad) {
  switch (pad) {
    case StringPad::Space: return H5T_STR_SPACEPAD;
    case StringPad::NullTerm: return H5T_STR_NULLTERM;
    case StringPad::NullPad: return H5T_STR_NULLPAD;
  }
  return H5T_STR_SPACEPAD;
}

// Returns a new type id that the caller must close, or a negative id on failure. Numbers are
// always little-endian, whatever the host. Text gets a size of at least 1, the same rule as
// record_size and encode.
hid_t atomic_type(const Member& m, StringPad pad) {
  switch (m.elem) {
    case Elem::Int32: return H5Tcopy(H5T_STD_I32LE);
    case Elem::Real64: return H5Tcopy(H5T_IEEE_F64LE);
    case Elem::Text: {
      const hid_t t = H5Tcopy(H5T_C_S1);
      if (t < 0) return t;
      // On any failure the partly set-up copy is closed before -1 is returned, so no type id
      // leaks.
      if (H5Tset_size(t, std::max<std::size_t>(m.textSize, 1)) < 0 || H5Tset_strpad(t, strpad(pad)) < 0 ||
          H5Tset_cset(t, H5T_CSET_ASCII) < 0) {
        H5Tclose(t);
        return -1;
      }
      return t;
    }
  }
  return -1;
}

// Bytes of one packed record. For example, members Int32, Real64 and Text of size 0 give 4 + 8 + 1
// = 13.
std::size_t record_size(const Data& d) {
  std::size_t n = 0;
  for (const auto& m : d.members) n += std::max<std::size_t>(element_size(m), m.elem == Elem::Text ? 1 : 0);
  return n;
}

// The file type of the data: a packed compound, or the single member's type.
hid_t file_type(const Data& d, StringPad pad) {
  // A non-compound data uses member 0, and at() throws if there is none. A compound type places
  // its members back to back with no alignment padding, in list order.
  if (!d.compound) return atomic_type(d.members.at(0), pad);
  const hid_t t = H5Tcreate(H5T_COMPOUND, record_size(d));
  if (t < 0) return t;
  std::size_t offset = 0;
  for (const auto& m : d.members) {
    const Handle member(atomic_type(m, pad), H5Tclose);
    if (!member.ok() || H5Tinsert(t, m.name.c_str(), offset, member.get()) < 0) {
      H5Tclose(t);
      return -1;
    }
    // Advancing by the inserted type's own size keeps the offsets consistent with record_size and
    // with the byte layout of encode.
    offset += H5Tget_size(member.get());
  }
  return t;
}

// The values in the file's byte order (little-endian), record after record.
std::vector<unsigned char> encode(const Data& d, StringPad pad) {
  // The buffer starts zeroed and is filled record by record, member by member, in the same order
  // and sizes as file_type. A value of another variant type is converted, and a missing one stays
  // zero.
  const std::size_t rs = record_size(d);
  std::vector<unsigned char> bytes(rs * d.records.size(), 0);
  unsigned char* p = bytes.data();
  for (const auto& rec : d.records) {
    for (std::size_t i = 0; i < d.members.size(); ++i) {
      const Member& m = d.members[i];
      const Value& v = rec.at(i);
      switch (m.elem) {
        case Elem::Int32: {
          std::int64_t x = 0;
          if (const auto* a = std::get_if<std::int64_t>(&v))
            x = *a;
          else if (const auto* b = std::get_if<double>(&v))
            x = static_cast<std::int64_t>(*b);
          // Reals are truncated toward zero first. Then only the low 32 bits are kept: 2^32 + 5 is
          // stored as 5.
          const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
          // Least significant byte first: 1 is stored as 01 00 00 00.
          for (int k = 0; k < 4; ++k) *p++ = static_cast<unsigned char>(u >> (8 * k));
          break;
        }
        case Elem::Real64: {
          double x = 0.0;
          if (const auto* a = std::get_if<double>(&v))
            x = *a;
          else if (const auto* b = std::get_if<std::int64_t>(&v))
            x = static_cast<double>(*b);
          const auto u = std::bit_cast<std::uint64_t>(x);
          for (int k = 0; k < 8; ++k) *p++ = static_cast<unsigned char>(u >> (8 * k));
          break;
        }
        case Elem::Text: {
          const std::size_t size = std::max<std::size_t>(m.textSize, 1);
          const std::string* s = std::get_if<std::string>(&v);
          // Longer text is cut to the member's size, and a non-text value writes padding only. The
          // rest is filled with spaces for Space padding and with NUL bytes for both NUL paddings.
          const std::size_t n = s ? std::min(s->size(), size) : 0;
          if (n > 0) std::memcpy(p, s->data(), n);
          std::memset(p + n, pad == StringPad::Space ? ' ' : '\0', size - n);
          p += size;
          break;
        }
      }
    }
  }
  return bytes;
}

hid_t dataspace(const Data& d) {
  // No dimensions means a scalar. A null maxdims fixes the extent at the current dimensions.
  if (d.dims.empty()) return H5Screate(H5S_SCALAR);
  std::vector<hsize_t> dims(d.dims.begin(), d.dims.end());
  return H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
}

void write_attribute(hid_t owner, const std::string& owner_path, const Attribute& a, StringPad pad) {
  // Attribute paths in messages read "owner@name". The handles close on scope exit, including when
  // fail throws.
  const std::string where = owner_path + "@" + a.name;
  const Handle type(file_type(a.data, pad), H5Tclose);
  if (!type.ok()) fail(where, "make the type of");
  const Handle space(dataspace(a.data), H5Sclose);
  if (!space.ok()) fail(where, "make the dataspace of");
  const Handle attr(H5Acreate2(owner, a.name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (!attr.ok()) fail(where, "create attribute");
  const auto bytes = encode(a.data, pad);
  // With zero records there are no bytes, and the write is skipped.
  if (!bytes.empty() && H5Awrite(attr.get(), type.get(), bytes.data()) < 0) fail(where, "write attribute");
}

void write_object(hid_t parent, const std::string& parent_path, const Object& o, StringPad pad) {
  const std::string path = parent_path + "/" + o.name;
  // A group gets its attributes first, then its children in order, recursively. A dataset is
  // written with its data before its attributes.
  if (o.kind == Object::Kind::Group) {
    const Handle g(H5Gcreate2(parent, o.name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    if (!g.ok()) fail(path, "create group");
    for (const auto& a : o.attributes) write_attribute(g.get(), path, a, pad);
    for (const auto& c : o.children) write_object(g.get(), path, c, pad);
    return;
  }
  const Handle type(file_type(o.data, pad), H5Tclose);
  if (!type.ok()) fail(path, "make the type of");
  const Handle space(dataspace(o.data), H5Sclose);
  if (!space.ok()) fail(path, "make the dataspace of");
  const Handle d(H5Dcreate2(parent, o.name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                 H5Dclose);
  if (!d.ok()) fail(path, "create dataset");
  const auto bytes = encode(o.data, pad);
  if (!bytes.empty() && H5Dwrite(d.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) {
    fail(path, "write dataset");
  }
  for (const auto& a : o.attributes) write_attribute(d.get(), path, a, pad);
}

}  // namespace

void emit(const Object& root, StringPad pad, const std::filesystem::path& file) {
  const QuietErrors quiet;
  const std::filesystem::path partial = file.string() + ".partial-" + std::to_string(::getpid());
  try {
    {
      // The file is made first by the system, which gives the reason when it
      // cannot be (HDF5's message holds none).
      const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        throw WriteError("cannot create file " + partial.string() + ": " +
                         std::error_code(errno, std::generic_category()).message());
      }
      ::close(fd);
      // H5F_ACC_TRUNC empties the just-created file, so the open above serves only to get the
      // system's reason for a failure.
      const Handle f(H5Fcreate(partial.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
      if (!f.ok()) fail(partial.string(), "create file");
      for (const auto& a : root.attributes) write_attribute(f.get(), "", a, pad);
      for (const auto& c : root.children) write_object(f.get(), "", c, pad);
      // The inner block ends here, so the file handle is closed before the rename.
      if (H5Fflush(f.get(), H5F_SCOPE_GLOBAL) < 0) fail(partial.string(), "flush file");
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) throw WriteError("cannot rename " + partial.string() + " to " + file.string() + ": " + ec.message());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

}  // namespace tna::acd::layout
