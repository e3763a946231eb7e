// Archives in memory come from downloads: any bytes must give a result code, never a crash, and
// nothing may be written outside the target folder.
#include "core/files/FILE_compress.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct sandbox {
    fs::path root;
    fs::path target;
    sandbox()
    {
        std::string tmpl = (fs::temp_directory_path() / "zip_fuzz_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        root = tmpl;
        target = root / "out";
        FILE_set_unzip_member_limit(16u << 20);
    }
    ~sandbox()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static sandbox box;
    std::error_code ec;
    fs::create_directories(box.target, ec);
    // Most inputs are damaged and fail; what is checked is that nothing lands outside the target.
    (void)FILE_unzip_memory(data, size, box.target.string() + "/");

    // Only the target folder may exist beside it.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(box.root)) {
        (void)entry;
        ++entries;
    }
    if (entries != 1) abort();
    fs::remove_all(box.target, ec);
    return 0;
}
