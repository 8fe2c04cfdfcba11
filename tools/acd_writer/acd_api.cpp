// Entry points of the writer and the text forms of object references and values.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/acd_writer/acd_layout.hpp"

namespace tna::acd {

// Runs the same build and fault steps as write_acd but only returns the collected messages. An
// empty result means write_acd would not throw for this description.
std::vector<std::string> validate(const Description& description) {
  std::vector<std::string> errors;
  layout::Object root = layout::build(description, errors);
  layout::apply_faults(root, description.options.faults, errors);
  return errors;
}

void write_acd(const Description& description, const std::filesystem::path& file) {
  std::vector<std::string> errors;
  layout::Object root = layout::build(description, errors);
  layout::apply_faults(root, description.options.faults, errors);
  // Build and faults collect every message first. Emit is reached only when none was recorded, and
  // the thrown error carries them all.
  if (!errors.empty()) throw DescriptionError(std::move(errors));
  layout::emit(root, description.options.stringPad, file);
}

// Peels pieces off in a fixed order: the model before the first '|', then a trailing [index], then
// the field after the first '#', then the attribute after the first '@'. The remainder, with
// leading and trailing slashes dropped, is the object. Example: "a:b|/x/y@u#v[3]" gives model
// "a:b", index 3, field "v", attribute "u" and object "x/y". Because '#' is cut before '@', the
// field takes everything after the '#'.
ObjectRef parse_object_ref(std::string_view text) {
  ObjectRef r;
  std::string rest(text);
  const auto fail = [&](const std::string& what) {
    throw DescriptionError({"object reference \"" + std::string(text) + "\": " + what});
  };
  if (const auto bar = rest.find('|'); bar != std::string::npos) {
    r.model = rest.substr(0, bar);
    rest.erase(0, bar + 1);
    if (r.model.empty()) fail("the submodel path before '|' is empty");
  }
  if (!rest.empty() && rest.back() == ']') {
    const auto open = rest.rfind('[');
    if (open == std::string::npos) fail("']' without '['");
    // These are the characters between the last '[' and the final ']'. "[]" gives an empty string,
    // which is refused below. from_chars into an unsigned type accepts no sign, so "[-1]" fails as
    // well.
    const std::string digits = rest.substr(open + 1, rest.size() - open - 2);
    std::uint64_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
      fail("the index \"" + digits + "\" is not a number from 0 upwards");
    }
    r.index = index;
    // Drops the whole "[...]" so that the '#' and '@' searches see only the text before it.
    rest.erase(open);
  }
  if (const auto hash = rest.find('#'); hash != std::string::npos) {
    r.field = rest.substr(hash + 1);
    rest.erase(hash);
    if (r.field.empty()) fail("the field name after '#' is empty");
  }
  if (const auto at = rest.find('@'); at != std::string::npos) {
    r.attribute = rest.substr(at + 1);
    rest.erase(at);
    if (r.attribute.empty()) fail("the attribute name after '@' is empty");
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The object may end up empty, e.g. for "m|/". to_string shows an empty object as ".".
  r.object = rest;
  return r;
}

// Writes the pieces in the order model|object@attribute#field[index]. The separators are added
// only for pieces that are present, except the object, which is always written.
std::string to_string(const ObjectRef& r) {
  std::string s;
  if (!r.model.empty()) s += r.model + "|";
  s += r.object.empty() ? std::string(".") : r.object;
  if (!r.attribute.empty()) s += "@" + r.attribute;
  if (!r.field.empty()) s += "#" + r.field;
  if (r.index) s += "[" + std::to_string(*r.index) + "]";
  return s;
}

// Tries each reading in turn. A text in double quotes becomes a string with the quotes stripped,
// without unescaping. Otherwise it becomes a whole-text integer (a leading '+' is allowed), then a
// whole-text finite double, and otherwise the raw text. Examples: "+12" gives 12. "1e3" stops
// from_chars at 'e', so strtod gives 1000.0. "inf" parses to infinity, which is not finite, so it
// stays the string "inf".
Value parse_value(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return std::string(text.substr(1, text.size() - 2));
  }
  std::int64_t i = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // A lone "+" leaves nothing for from_chars, and strtod consumes nothing of it, so it comes back
  // as the string "+".
  if (!text.empty() && text.front() == '+') ++first;
  if (first != last) {
    const auto [end, ec] = std::from_chars(first, last, i);
    if (ec == std::errc() && end == last) return i;
  }
  const std::string s(text);
  if (!s.empty()) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str() + s.size() && std::isfinite(d)) return d;
  }
  return s;
}

}  // namespace tna::acd
