// PNG decoding by TEX_read_png against libpng's simplified API on the same 4096 x 4096 RGBA
// image, and texture-manager lookups of a loaded path from several threads.
#include "core/TEX/TEX_png.h"
#include "core/TEX/tman.h"
#include "core/files/xmap.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Times two PNG decoders on one in-memory image, and repeated lookups of a texture path that is
// already loaded. test_png encodes the image once and both decode benchmarks read the same bytes,
// so their throughput, counted in decoded RGBA bytes, can be compared. The lookup benchmark writes
// a small file of its own: thread 0 loads it before the timed loop and removes it afterwards.
constexpr int k_side = 4096;

const std::string& test_png()
{
    // Encoded on the first call only; the benchmarks call this before their timed loops, so the
    // encoding is not measured.
    static const std::string bytes = [] {
        std::vector<unsigned char> px(static_cast<std::size_t>(k_side) * k_side * 4);
        unsigned seed = 12345;
        for (std::size_t i = 0; i < px.size(); ++i) {
            // Unsigned arithmetic wraps by definition, so every run gets the same noise. In the
            // sum below, i / 4 is the pixel index: the column adds 0 to 255, the row 0 to 127 and
            // the noise 0 to 7. The last pixel can reach 255 + 127 + 7 = 389, which the cast wraps
            // to 133.
            seed = seed * 1103515245u + 12345u;
            // Smooth gradients with a little noise: compresses like a photo-ish texture.
            px[i] = static_cast<unsigned char>((i / 4 % k_side) / 16 + (i / 4 / k_side) / 32 + ((seed >> 16) & 7));
        }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = img.height = k_side;
        img.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no buffer this call only reports the size needed; the second call does the writing.
        png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
        std::string out(size, '\0');
        if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) std::abort();
        out.resize(size);
        return out;
    }();
    return bytes;
}

// TEX_read_png with a fresh block per read (into_block 0), or into a block the caller keeps, as
// the simplified API's caller does (1).
void BM_tex_read_png(benchmark::State& state)
{
    const std::string& file = test_png();
    const bool into_block = state.range(0) != 0;
    std::vector<unsigned char> px(into_block ? static_cast<std::size_t>(k_side) * k_side * 4 : 0);
    for (auto _ : state) {
        xmap_reader r;
        r.m_path = "bench.png";
        r.m_begin = r.m_cursor = file.data();
        r.m_end = file.data() + file.size();
        TEX_pixel_block block;
        if (into_block) block.use(px.data(), px.size());
        TEX_image_desc desc;
        if (!TEX_read_png("bench.png", r, block, GL_RGBA, 0, false, 0, desc)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(block.get());
        // The bytes belong to the string in test_png, so the reader is detached from them before
        // it goes out of scope.
        r.m_begin = r.m_cursor = r.m_end = nullptr;
    }
    // Counts decoded bytes, 4096 * 4096 * 4 = 67,108,864 a read, not the size of the compressed
    // file.
    state.SetBytesProcessed(state.iterations() * std::int64_t(k_side) * k_side * 4);
}
BENCHMARK(BM_tex_read_png)->ArgName("into_block")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_png_image_read(benchmark::State& state)
{
    const std::string& file = test_png();
    // Allocated once outside the loop, which makes this the counterpart of into_block 1.
    std::vector<unsigned char> px(static_cast<std::size_t>(k_side) * k_side * 4);
    for (auto _ : state) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) state.SkipWithError("begin failed");
        // Set after the begin call, which fills in the file's own format; changing it here asks
        // for RGBA output.
        img.format = PNG_FORMAT_RGBA;
        // A negative stride stores the rows bottom-up, as TEX_read_png does.
        if (!png_image_finish_read(&img, nullptr, px.data(), -static_cast<png_int_32>(k_side * 4), nullptr))
            state.SkipWithError("finish failed");
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(k_side) * k_side * 4);
}
BENCHMARK(BM_png_image_read)->Unit(benchmark::kMillisecond);

void BM_tman_lookup_loaded_path(benchmark::State& state)
{
    // Shared by all threads. Thread 0 fills it before the loop, whose start waits for every
    // thread, so the others read a finished string.
    static std::string path;
    if (state.thread_index() == 0) {
        path = "bench_tman_" + std::to_string(::getpid()) + ".png";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::string& small = []() -> const std::string& {
            static std::string s;
            std::vector<unsigned char> px(64 * 64 * 4, 9);
            png_image img{};
            img.version = PNG_IMAGE_VERSION;
            img.width = img.height = 64;
            img.format = PNG_FORMAT_RGBA;
            // On entry the room offered, 1 MiB for 64 * 64 * 4 = 16,384 raw bytes; on return the
            // bytes written, to which s is then cut.
            png_alloc_size_t size = 1 << 20;
            s.resize(size);
            png_image_write_to_memory(&img, s.data(), &size, 0, px.data(), 0, nullptr);
            s.resize(size);
            return s;
        }();
        std::fwrite(small.data(), 1, small.size(), f);
        std::fclose(f);
        TEX_manager().get_by_path(3, 0x802, 0, path, 1);  // loaded once, kept by this use
    }
    for (auto _ : state) {
        TEX_obj* obj = TEX_manager().get_by_path(3, 0x802, 0, path, 1);
        TEX_release_dynamic(obj);
    }
    if (state.thread_index() == 0) std::remove(path.c_str());
}
BENCHMARK(BM_tman_lookup_loaded_path)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
