// Magnitude quicksort of record lists of 3 words, as the conductor-store
// builders sort (node, node, conductor) triples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/search_sort.hpp"

namespace {

std::vector<std::int32_t> random_records(std::int64_t n, std::int32_t spread, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int32_t> pick(-spread, spread);
  std::vector<std::int32_t> words(static_cast<std::size_t>(n) * 3);
  for (auto& w : words) w = pick(rng);
  return words;
}

void run_sort(benchmark::State& state, const std::vector<std::int32_t>& input) {
  const auto n = static_cast<std::int32_t>(input.size() / 3);
  std::vector<std::int32_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = input;
    state.ResumeTiming();
    std::int32_t status = 0;
    std::int32_t duplicate = 1;
    tna::SSMSRT(3, n, tna::Vec<std::int32_t>(work.data(), static_cast<std::int64_t>(work.size())), status, duplicate);
    benchmark::DoNotOptimize(work.data());
    benchmark::DoNotOptimize(duplicate);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SSMSRT_Random(benchmark::State& state) { run_sort(state, random_records(state.range(0), 1000000, 17)); }
BENCHMARK(BM_SSMSRT_Random)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Many records of equal magnitude, as node pairs with few distinct nodes give.
void BM_SSMSRT_FewDistinct(benchmark::State& state) { run_sort(state, random_records(state.range(0), 20, 23)); }
BENCHMARK(BM_SSMSRT_FewDistinct)->Arg(100000)->Unit(benchmark::kMillisecond);

// Already ordered input, as a store rebuilt from sorted lists.
void BM_SSMSRT_Sorted(benchmark::State& state) {
  std::vector<std::int32_t> words(static_cast<std::size_t>(state.range(0)) * 3);
  for (std::size_t i = 0; i < words.size(); i += 3) {
    words[i] = static_cast<std::int32_t>(i / 3);
    words[i + 1] = 1;
    words[i + 2] = 2;
  }
  run_sort(state, words);
}
BENCHMARK(BM_SSMSRT_Sorted)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
