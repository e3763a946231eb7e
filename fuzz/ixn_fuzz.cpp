// Recorded-interaction files on arbitrary bytes: every file is either refused or read into
// interactions whose parameter lists stay within the clamp, and each read line formats again.
#include "core/testing/interaction_recorder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<interaction_record> out;
    std::string error;
    if (!interaction_parse_file(text, out, error)) {
        if (error.empty() || !out.empty()) abort();
        return 0;
    }
    for (const interaction_record& r : out) {
        if (r.params.size() > std::size_t(k_interaction_max_params)) abort();
        (void)interaction_format_line(r);
    }
    return 0;
}
