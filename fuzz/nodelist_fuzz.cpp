// Node-list texts, submodel prefixes, group lists and entity look-up on
// arbitrary input: the first byte and a half choose the submodel argument,
// the report flag, the node group and the list capacity; the rest is the
// text. Every call is checked with the properties of
// tests/store/nodelist_fuzz_check.hpp on a small fixed model; a violated
// property aborts with a message. Messages of the evaluators go to
// /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/units.hpp"
#include "store/group_nodes.hpp"
#include "tests/store/nodelist_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    tna::io::unit_reopen_stdout("/dev/null");
    tna::testing::build_list_model(tna::testing::fuzz_model());
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const std::uint32_t selector = data[0] | (static_cast<std::uint32_t>(data[1]) << 8);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  tna::lschnd_reset_for_tests();
  const std::string failure = tna::testing::check_node_list_text(text, selector);
  if (!failure.empty()) {
    std::fprintf(stderr, "node-list property violated: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
