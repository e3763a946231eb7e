// Throughput of the checksum pass over a temporary installation: many small files (loaded whole
// by the reader) and a few large ones (read a block at a time by the calculators).
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct bench_installation {
    std::filesystem::path folder;
    INS_engine_state engine;

    bench_installation(int files, std::size_t size)
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/talvor_checksum_bench_XXXXXX";
        folder = ::mkdtemp(name);
        const std::string bytes(size, 'q');
        for (int i = 0; i < files; ++i) {
            // The remainder spreads the files over 16 folders: file 17 becomes dir1/file17.
            const std::string path = "dir" + std::to_string(i % 16) + "/file" + std::to_string(i);
            std::filesystem::create_directories(folder / ("dir" + std::to_string(i % 16)));
            std::ofstream(folder / path, std::ios::binary) << bytes;
            UTL_installer_file f;
            f.m_path = path;
            f.m_wanted_checksum = "00000000000000000000000000000000";
            engine.m_directory.m_entries.push_back({f});
        }
        engine.m_install_folder = folder.string() + "/";
        INS_set_file_filter(engine, 1, 1, 1);
    }
    ~bench_installation() { std::filesystem::remove_all(folder); }
};

void run_pass(INS_engine_state& engine)
{
    // Both values carry over from poll to poll within one pass, so each pass starts them again at
    // zero.
    int cursor = 0;
    float progress = 0;
    // Zero means the pass is still running. The sleep keeps this loop from spinning, at the price
    // of up to about one sleep added to the measured time.
    while (INS_poll_checksum_pass(engine, cursor, 0, progress) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void BM_checksum_pass(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    bench_installation inst(files, size);
    // The files are written once, before the timed loop, and each iteration checks the same ones
    // again.
    for (auto _ : state) run_pass(inst.engine);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * files * static_cast<std::int64_t>(size));
}
// The loads come to about 7.8 MiB, 12.5 MiB and 256 MiB a pass. Real time is used because the
// polling thread sleeps, and its CPU time would leave those waits out.
BENCHMARK(BM_checksum_pass)
    ->Args({2000, 4 << 10})
    ->Args({200, 64 << 10})
    ->Args({4, 64 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
