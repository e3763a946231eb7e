// Our MD5 against the system's reference implementation over the same 256 MiB in memory, on
// one core. Prints the throughput ratio at the end; the goal is at least 0.9.
#include "core/types/UTL_md5.h"

#include <benchmark/benchmark.h>

#if TALVOR_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr std::size_t k_size = std::size_t{256} << 20;

const std::vector<unsigned char>& data()
{
    // Built on the first call and kept, so both benchmarks hash the very same bytes.
    static const std::vector<unsigned char> s_data = [] {
        std::vector<unsigned char> d(k_size);
        std::uint32_t x = 12345;
        for (unsigned char& b : d) {
            // The product wraps at 32 bits, and the fixed seed gives the same data on every run.
            // The top byte is taken because the low bits of such a generator repeat after short
            // cycles. The first step gives x = 87628868, whose top byte is 5.
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return d;
    }();
    return s_data;
}

void BM_md5_ours(benchmark::State& state)
{
    const std::vector<unsigned char>& d = data();
    for (auto _ : state) {
        // A finished context cannot take more data, so each iteration starts a new one.
        UTL_md5_context ctx;
        UTL_md5_init(&ctx);
        UTL_md5_update(&ctx, d.data(), d.size());
        UTL_md5_final(&ctx);
        benchmark::DoNotOptimize(ctx.digest);
    }
    // This yields the bytes_per_second counter that ratio_reporter looks up; without it the ratio
    // would have no figures.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(k_size));
}
BENCHMARK(BM_md5_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if TALVOR_HAVE_OPENSSL
void BM_md5_reference(benchmark::State& state)
{
    const std::vector<unsigned char>& d = data();
    // One context serves all iterations, as EVP_DigestInit_ex sets it up afresh each time; its
    // allocation stays outside the timing.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        EVP_DigestUpdate(ctx, d.data(), d.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(k_size));
}
BENCHMARK(BM_md5_reference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// Keeps each benchmark's throughput for the ratio printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // With repetitions only the mean counts; otherwise the single run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
            // A run that carries no throughput is passed over and leaves the stored figure as it
            // was.
            const auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.benchmark_name();
            // Only the start of the name is compared, since the library appends settings such as
            // the minimum time to it.
            if (name.rfind("BM_md5_ours", 0) == 0) m_ours = it->second.value;
            if (name.rfind("BM_md5_reference", 0) == 0) m_reference = it->second.value;
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    // Zero stands for no figure reported.
    double m_ours = 0;
    double m_reference = 0;
};
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    data();  // built before timing starts
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.m_ours;
    const double reference = reporter.m_reference;
    std::printf("MD5 throughput: ours %.1f MiB/s", ours / (1 << 20));
    // The reference stays zero when it is not built in or is filtered out on the command line, and
    // the ratio is then left out instead of dividing by zero. With 480 against 500 MiB/s it prints
    // 0.960.
    if (reference > 0)
        std::printf(", reference %.1f MiB/s, ratio %.3f (goal 0.9)", reference / (1 << 20), ours / reference);
    std::printf("\n");
    benchmark::Shutdown();
    return 0;
}
