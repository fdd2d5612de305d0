// CRC-32 of the carried image's covered area: velt's sliced form against zlib's crc32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "update/ImageChecks.h"

namespace {

// The size of the carried image's area behind the header.
constexpr size_t kCovered = 409848 - 96;

std::vector<BYTE> Data() {
    std::vector<BYTE> data(kCovered);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 2654435761u >> 24);
    return data;
}

void VeltCrc32(benchmark::State& state) {
    const std::vector<BYTE> data = Data();
    for (auto _ : state) benchmark::DoNotOptimize(update::dwCrc32(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void ZlibCrc32(benchmark::State& state) {
    const std::vector<BYTE> data = Data();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(VeltCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
