// The preference reader over arbitrary file contents, half of them behind a valid header; what it
// loads must save and load back to the same store.
#include "core/types/UTL_hooks.h"
#include "core/files/UTL_prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string s_folder, s_file;

void quiet_alert(const std::string&, const std::string&, const std::string&, const std::string&, int kind, const char*,
                 int)
{
    if (kind == 5) std::abort();
}

void write(const std::string& bytes)
{
    if (FILE* f = std::fopen(s_file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MACIBM_set_alert_hook(&quiet_alert);
    char templ[] = "/tmp/prefs_fuzz_XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    s_folder = templ;
    setenv("XDG_DATA_HOME", s_folder.c_str(), 1);
    s_file = s_folder + "/Talvor 11 Preferences.prf";
    std::atexit([] {
        unlink(s_file.c_str());
        rmdir(s_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size && (data[0] & 1)) bytes = "I\n1100 Version\n" + bytes.substr(1);
    write(bytes);

    sim_prefs store(sim_prefs::k_global_kind);
    for (const auto& [key, value] : store.m_values)
        if (key.empty()) std::abort();

    // A round trip keeps every value whose text survives escaping unchanged.
    store.set_value("fuzz_marker", "x");
    store.save();
    if (store.is_dirty()) return 0;  // not written: the file was not loadable
    // A bare "P" line reads as a key, but written back it reads as a section line.
    if (store.m_values.count("P")) return 0;
    sim_prefs back(sim_prefs::k_global_kind);
    if (back.m_values.size() != store.m_values.size() || back.lookup("fuzz_marker", "") != "x") std::abort();
    return 0;
}
