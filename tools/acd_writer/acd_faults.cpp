// Faults: edits of the layout that make deliberately broken files.
#include <cmath>
#include <sstream>

#include "tools/acd_writer/acd_layout.hpp"

namespace tna::acd::layout {
namespace {

// Below 2^63 (about 9.22e18), so truncating a real that passes this bound to std::int64_t is well
// defined.
constexpr double kInt64Limit = 9.2e18;

// Used only in the tag that prefixes each fault's errors.
std::string kind_name(Fault::Kind k) {
  switch (k) {
    case Fault::Kind::Omit: return "omit";
    case Fault::Kind::Retype: return "retype";
    case Fault::Kind::Reshape: return "reshape";
    case Fault::Kind::Set: return "set";
  }
  return "?";
}

// 17 significant digits are enough to read the double back exactly: 0.1 shows as
// 0.10000000000000001.
std::string show_real(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

bool fits_int32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The value converted to an element type, or an explanation in `why`.
bool convert(const Value& in, Elem to, Value& out, std::string& why) {
  // Numbers become their decimal text, and text is kept as is. For a numeric type, text is first
  // parsed and refused if it stays text.
  if (to == Elem::Text) {
    if (const auto* i = std::get_if<std::int64_t>(&in)) {
      out = std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&in)) {
      out = show_real(*d);
    } else {
      out = in;
    }
    return true;
  }
  Value number = in;
  if (const auto* s = std::get_if<std::string>(&in)) {
    number = parse_value(*s);
    if (std::holds_alternative<std::string>(number)) {
      why = "the text \"" + *s + "\" is not a number";
      return false;
    }
  }
  if (to == Elem::Real64) {
    if (const auto* i = std::get_if<std::int64_t>(&number)) {
      out = static_cast<double>(*i);
    } else {
      out = number;
    }
    return true;
  }
  std::int64_t v = 0;
  if (const auto* d = std::get_if<double>(&number)) {
    // A real becomes an integer by truncation toward zero (2.9 gives 2, -2.9 gives -2). NaN,
    // infinities and huge values are refused.
    if (!std::isfinite(*d) || std::fabs(*d) >= kInt64Limit) {
      why = "the value " + show_real(*d) + " is no integer";
      return false;
    }
    v = static_cast<std::int64_t>(std::trunc(*d));
  } else {
    v = std::get<std::int64_t>(number);
  }
  // For example, "3000000000" parses as an integer but fails here.
  if (!fits_int32(v)) {
    why = "the value " + std::to_string(v) + " does not fit a 32-bit integer";
    return false;
  }
  out = v;
  return true;
}

// Fill value for the records that reshape adds.
Value zero_of(const Member& m) {
  switch (m.elem) {
    case Elem::Int32: return std::int64_t{0};
    case Elem::Real64: return 0.0;
    case Elem::Text: return std::string();
  }
  return std::int64_t{0};
}

// Empty parts are kept: "a::b" gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    const auto at = s.find(sep, pos);
    parts.push_back(s.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) break;
    pos = at + 1;
  }
  return parts;
}

// Applies faults one at a time to the layout tree. Each fault sees the tree as earlier faults left
// it. Problems are collected in errors rather than thrown, so one bad fault does not stop the
// others.
class FaultApplier {
 public:
  FaultApplier(Object& root, std::vector<std::string>& errors) : root_(root), errors_(errors) {}

  void apply(const Fault& f, std::size_t number) {
    // For example, "faults[2] (omit ...)" prefixes every error of this fault.
    tag_ = "faults[" + std::to_string(number) + "] (" + kind_name(f.kind) + " " + to_string(f.target) + ")";
    const ObjectRef& r = f.target;

    // The model group, then the object inside it.
    Object* parent = nullptr;
    Object* target = &root_;
    // Each submodel level is looked up under the current object's "Submodels" child. parent
    // follows the container, so that omit can remove the target from it.
    if (!r.model.empty()) {
      for (const auto& name : split(r.model, ':')) {
        Object* subs = target->child("Submodels");
        Object* next = subs ? subs->child(name) : nullptr;
        if (next == nullptr) return fail("the file has no submodel \"" + r.model + "\"");
        parent = subs;
        target = next;
      }
    }
    if (!r.object.empty()) {
      for (const auto& name : split(r.object, '/')) {
        // Only a group is descended into, so a path that goes on below a dataset fails.
        Object* next = target->kind == Object::Kind::Group ? target->child(name) : nullptr;
        if (next == nullptr) return fail("the model group has no object \"" + r.object + "\"");
        parent = target;
        target = next;
      }
    }

    Attribute* attribute = nullptr;
    if (!r.attribute.empty()) {
      attribute = target->attribute(r.attribute);
      if (attribute == nullptr) return fail("the object has no attribute \"" + r.attribute + "\"");
      if (!r.field.empty()) return fail("attributes have no fields");
    }
    // Checked before dispatch, so omit, retype and reshape never see an index.
    if (r.index && f.kind != Fault::Kind::Set) return fail("an index goes only with set");

    switch (f.kind) {
      case Fault::Kind::Omit: return omit(r, parent, target);
      case Fault::Kind::Retype: return retype(f, target, attribute);
      case Fault::Kind::Reshape: return reshape(f, target, attribute);
      case Fault::Kind::Set: return set(f, target, attribute);
    }
  }

 private:
  void fail(const std::string& what) { errors_.push_back(tag_ + ": " + what); }

  // The data a fault edits: the attribute's, or the dataset's.
  Data* data_of(Object* target, Attribute* attribute) {
    // An attribute fault edits the attribute's data, even when the attribute belongs to a group.
    if (attribute != nullptr) return &attribute->data;
    if (target->kind != Object::Kind::Dataset) {
      fail("a group holds no data of its own");
      return nullptr;
    }
    return &target->data;
  }

  // Index of the member a fault names: the single member of a plain type,
  // or the named member of a compound.
  bool member_of(const Data& d, const std::string& field, std::size_t& m) {
    // A non-compound data has exactly one member, index 0, and a #FIELD on it is refused.
    if (!d.compound) {
      if (!field.empty()) {
        fail("the dataset is not compound");
        return false;
      }
      m = 0;
      return true;
    }
    if (field.empty()) {
      fail("name a member of the compound dataset with #FIELD");
      return false;
    }
    for (std::size_t i = 0; i < d.members.size(); ++i) {
      if (d.members[i].name == field) {
        m = i;
        return true;
      }
    }
    fail("the compound dataset has no member \"" + field + "\"");
    return false;
  }

  void omit(const ObjectRef& r, Object* parent, Object* target) {
    // apply has already confirmed the attribute exists, so the loop finds it.
    if (!r.attribute.empty()) {
      auto& list = target->attributes;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name == r.attribute) {
          list.erase(it);
          return;
        }
      }
      return;
    }
    if (!r.field.empty()) {
      if (target->kind != Object::Kind::Dataset) return fail("a group has no members");
      Data& d = target->data;
      std::size_t m = 0;
      if (!member_of(d, r.field, m)) return;
      if (d.members.size() == 1) return fail("the compound dataset would have no member left");
      // The same column is erased from every record, which keeps each record aligned with the
      // member list.
      d.members.erase(d.members.begin() + static_cast<std::ptrdiff_t>(m));
      for (auto& rec : d.records) rec.erase(rec.begin() + static_cast<std::ptrdiff_t>(m));
      return;
    }
    // parent is null only when both the model and the object are empty, that is, when the target
    // is the root itself.
    if (parent == nullptr) return fail("the main model's group is the file's root and cannot be left out");
    auto& list = parent->children;
    for (auto it = list.begin(); it != list.end(); ++it) {
      // Matched by address, since target points into this very list.
      if (&*it == target) {
        list.erase(it);
        return;
      }
    }
  }

  void retype(const Fault& f, Object* target, Attribute* attribute) {
    Data* d = data_of(target, attribute);
    std::size_t m = 0;
    if (d == nullptr || !member_of(*d, f.target.field, m)) return;
    // Maps the requested element type to the member's storage type.
    const Elem to = f.type == ElementType::Integer ? Elem::Int32
                    : f.type == ElementType::Real  ? Elem::Real64
                                                   : Elem::Text;
    // Each value is converted in place. A text result also counts toward the longest string, with
    // a minimum of 1.
    std::size_t longest = 1;
    for (auto& rec : d->records) {
      std::string why;
      Value out;
      if (!convert(rec[m], to, out, why)) return fail(why);
      rec[m] = std::move(out);
      if (const auto* s = std::get_if<std::string>(&rec[m])) longest = std::max(longest, s->size());
    }
    Member& member = d->members[m];
    // On a change to text, the size becomes that of the longest converted value: the values 7 and
    // 12345 give a size of 5.
    if (to == Elem::Text && member.elem != Elem::Text) member.textSize = longest;
    member.elem = to;
  }

  // Record count follows the new dimensions: surplus records are dropped, and missing ones are
  // filled with per-member zeros. For example, 4 records reshaped to 2x3 gain two zero records.
  void reshape(const Fault& f, Object* target, Attribute* attribute) {
    if (!f.target.field.empty()) return fail("reshape takes no field");
    Data* d = data_of(target, attribute);
    if (d == nullptr) return;
    d->dims = f.dims;
    const std::uint64_t n = d->elements();
    // The same 2^31 cap that the command line puts on each single dimension, applied here to the
    // element count of the new dimensions.
    if (n > (std::uint64_t{1} << 31)) return fail("the new dimensions hold too many elements");
    std::vector<Value> zero;
    for (const auto& member : d->members) zero.push_back(zero_of(member));
    d->records.resize(static_cast<std::size_t>(n), zero);
  }

  void set(const Fault& f, Object* target, Attribute* attribute) {
    Data* d = data_of(target, attribute);
    std::size_t m = 0;
    if (d == nullptr || !member_of(*d, f.target.field, m)) return;
    Member& member = d->members[m];
    Value v = f.value;
    // An integer member takes only an integer value within 32 bits. A real member also takes an
    // integer, converted to a real.
    if (member.elem == Elem::Int32) {
      if (!std::holds_alternative<std::int64_t>(v)) return fail("an integer value is needed");
      if (!fits_int32(std::get<std::int64_t>(v))) {
        return fail("the value " + std::to_string(std::get<std::int64_t>(v)) + " does not fit a 32-bit integer");
      }
    } else if (member.elem == Elem::Real64) {
      if (const auto* i = std::get_if<std::int64_t>(&v)) v = static_cast<double>(*i);
      if (!std::holds_alternative<double>(v)) return fail("a number is needed");
    } else {
      if (!std::holds_alternative<std::string>(v)) return fail("a text value is needed");
      // Grows the text size so that encode does not cut the new value.
      member.textSize = std::max(member.textSize, std::get<std::string>(v).size());
    }
    // With an index only that record changes, and the index is checked against the record count.
    // Without one, every record gets the value.
    if (f.target.index) {
      if (*f.target.index >= d->records.size()) {
        return fail("index " + std::to_string(*f.target.index) + " is outside the " +
                    std::to_string(d->records.size()) + " elements");
      }
      d->records[static_cast<std::size_t>(*f.target.index)][m] = v;
    } else {
      for (auto& rec : d->records) rec[m] = v;
    }
  }

  // References into the caller's tree and error list, which must outlive the applier.
  Object& root_;
  std::vector<std::string>& errors_;
  std::string tag_;
};

}  // namespace

void apply_faults(Object& root, const std::vector<Fault>& faults, std::vector<std::string>& errors) {
  FaultApplier applier(root, errors);
  // Faults are numbered by their position in the list, starting at 0, and applied in that order.
  for (std::size_t i = 0; i < faults.size(); ++i) applier.apply(faults[i], i);
}

}  // namespace tna::acd::layout
