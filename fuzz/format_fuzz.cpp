// Format interpreter on arbitrary input: the bytes up to the first NUL are a
// format text, the rest make the data items (each introduced by a byte whose
// low two bits choose integer, real, text or logical), and the last byte
// chooses advancing or not. Every write is checked with the properties of
// tests/runtime/format_fuzz_check.hpp (known status, no records on failure,
// bounds, same result through the parsed form and when blanks and case
// change); the rest of the bytes also go through the formatted real read.
// A violated property aborts with a message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/format.hpp"
#include "tests/runtime/format_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, size);
  const std::size_t text_len = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  const std::string_view text(bytes, text_len);

  std::vector<tna::io::Item> items;
  std::deque<std::string> texts;  // storage behind the text items
  std::size_t i = text_len + 1;
  auto take = [&](std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n && i < size; ++k, ++i) v |= static_cast<std::uint64_t>(data[i]) << (8 * k);
    return v;
  };
  while (i < size && items.size() < 64) {
    const std::uint8_t kind = data[i++];
    switch (kind & 3u) {
      case 0: items.emplace_back(static_cast<long long>(take(8))); break;
      case 1: {
        const std::uint64_t bits = take(8);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        items.emplace_back(v);
        break;
      }
      case 2: {
        const std::size_t len = kind >> 2;
        const std::size_t n = std::min(len, size - std::min(i, size));
        texts.emplace_back(bytes + std::min(i, size), n);
        i += n;
        items.emplace_back(std::string_view(texts.back()));
        break;
      }
      default: items.emplace_back((kind & 4u) != 0); break;
    }
  }
  const bool advance = size == 0 || (data[size - 1] & 1u) == 0;
  const std::string fault =
      tna::testing::check_format_write(text, items, advance, size > 0 ? data[0] * 2654435761u : 0u);
  if (!fault.empty()) {
    std::fprintf(stderr, "format_fuzz: %s\nformat text: \"%.*s\"\n", fault.c_str(), static_cast<int>(text.size()),
                 text.data());
    std::abort();
  }

  // The formatted read of one real field: any bytes, a status and no crash.
  for (const std::string_view field : {text.substr(0, 64), std::string_view(bytes, std::min<std::size_t>(size, 40))}) {
    double v = 0.5;
    const int status = tna::io::format_read_real(field, v);
    if (status != tna::io::kOk && status != tna::io::kBadInput) {
      std::fprintf(stderr, "format_fuzz: read gave status %d\n", status);
      std::abort();
    }
    if (status == tna::io::kBadInput && v != 0.5) {
      std::fprintf(stderr, "format_fuzz: a failed read changed the value\n");
      std::abort();
    }
  }
  return 0;
}
