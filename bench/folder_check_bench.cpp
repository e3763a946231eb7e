// The cost of the look a run takes at its installation folder while it holds it: before the
// comparison (files the scan found that have gone since) and before it says the installation is
// complete (every file of the installation a file of its own, no link, of the size the transfer
// wrote or the scan found). One lstat a file.
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// An installation of small files in 16 folders, half of them written by the transfer and half
// found as the release has them.
struct bench_installation {
    std::filesystem::path folder;
    INS_engine_state engine;

    explicit bench_installation(int files)
    {
        char name[] = "/tmp/talvor_folder_check_bench_XXXXXX";
        folder = ::mkdtemp(name);
        const std::string bytes(1000, 'q');
        for (int i = 0; i < files; ++i) {
            const std::string sub = "dir" + std::to_string(i % 16);
            const std::string path = sub + "/file" + std::to_string(i);
            std::filesystem::create_directories(folder / sub);
            std::ofstream(folder / path, std::ios::binary) << bytes;
            UTL_installer_file f;
            f.m_path = path;
            f.m_wanted_checksum = "00000000000000000000000000000000";
            f.m_present_checksum = f.m_wanted_checksum;
            f.m_transfer = i % 2;
            (f.m_transfer ? f.m_written_bytes : f.m_found_bytes) = bytes.size();
            engine.m_directory.m_entries.push_back({f});
        }
        engine.m_install_folder = folder.string() + "/";
        INS_set_file_filter(engine, 1, 1, 1);
    }
    ~bench_installation() { std::filesystem::remove_all(folder); }
};

void BM_find_missing_files(benchmark::State& state)
{
    bench_installation inst(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const INS_missing_files missing = INS_find_missing_files(inst.engine);
        if (missing.count != 0) state.SkipWithError("a file of the bench installation is missing");
        benchmark::DoNotOptimize(missing.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_find_missing_files)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_forget_vanished_files(benchmark::State& state)
{
    bench_installation inst(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(INS_forget_vanished_files(inst.engine));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_forget_vanished_files)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
