// Writing one row of a nodal table through the format interpreter: the flag,
// the node number, the label and six reals, as the table printer does for
// every node (parsed once, or looked up in the parse cache by its text), and
// one CSV field in 1PE13.6.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/format.hpp"

namespace {

constexpr const char* kRow = "(1X,A,1X,I10,4X,A,4X,F10.2,4X,F10.2,4X,F10.2,4X,F10.2,4X,F10.2,4X,F10.2, A1)";

void row_items(int node, tna::io::Item (&items)[10]) {
  const double v = 293.15 + node * 0.01;
  items[0] = " ";
  items[1] = node;
  items[2] = "TOP PLATE               ";
  items[3] = v;
  items[4] = v * 12.5;
  items[5] = -v / 3.0;
  items[6] = 0.0;
  items[7] = 1.0e-3 * v;
  items[8] = 1500.0;
  items[9] = " ";
}

void BM_NodalRowParsedOnce(benchmark::State& state) {
  tna::io::Format fmt;
  tna::io::Format::parse(kRow, fmt);
  tna::io::Item items[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int node = 0;
  for (auto _ : state) {
    row_items(++node, items);
    const tna::io::WriteResult r = tna::io::format_write(fmt, items);
    benchmark::DoNotOptimize(r.records.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodalRowParsedOnce);

void BM_NodalRowByText(benchmark::State& state) {
  tna::io::Item items[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int node = 0;
  for (auto _ : state) {
    row_items(++node, items);
    const tna::io::WriteResult r = tna::io::format_write(kRow, items);
    benchmark::DoNotOptimize(r.records.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodalRowByText);

void BM_CsvField1PE13_6(benchmark::State& state) {
  tna::io::Format fmt;
  tna::io::Format::parse("(',', 1PE13.6)", fmt);
  double v = 1.2345678901234e-5;
  for (auto _ : state) {
    v *= 1.0000001;
    const tna::io::Item item(v);
    const tna::io::WriteResult r = tna::io::format_write(fmt, {item});
    benchmark::DoNotOptimize(r.records.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvField1PE13_6);

}  // namespace
