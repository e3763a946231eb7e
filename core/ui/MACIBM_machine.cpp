/*
 * Fills one shared record with a processor text and a memory class. The reader walks the cpuinfo
 * lines, handing name and clock to the processor setter, then gives sysinfo's RAM size to the
 * memory setter. Each processor block overwrites the text before it, so the last one stands.
 */
#include "core/ui/MACIBM_machine.h"

#include "core/thread/UTL_thread.h"
#include "core/types/UTL_string.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/sysinfo.h>

namespace {

void remove_all(std::string& text, const std::string& what)
{
    // The search resumes at the cut, where the rest has moved up; what must not be empty, or the
    // loop never ends.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

}  // namespace

macibm_machine_info& MACIBM_machine_info()
{
    static macibm_machine_info s_info;
    return s_info;
}

void MACIBM_set_cpu_class(const std::string& processor_name, int mhz)
{
    std::string name = processor_name;
    const std::size_t at = name.find('@');
    // The character before the '@' (normally a blank) goes too; an '@' first leaves nothing.
    if (at != std::string::npos) name.resize(at == 0 ? 0 : at - 1);
    remove_all(name, "(R)");
    remove_all(name, "(TM)");
    // Rounds down to a 400 MHz step: 3400 gives 3200 and the band "3.2-3.6".
    const int low = (mhz / 400) * 400;
    char band[64];
    std::snprintf(band, sizeof band, "%0.1f-%0.1f", low / 1000.0, (low + 400) / 1000.0);
    std::string text = name + " - Speed: " + band + " GHz - Cores: " + std::to_string(UTL_processor_count());
    STR_cut_utf8(text, 255);
    MACIBM_machine_info().cpu_class = text;
}

void MACIBM_set_memory_class(int mib)
{
    static const int k_bounds[] = {1024, 2048, 3072, 4096, 6144, 8192, 16384, 32768, 65536, 131072};
    static const int k_classes[] = {1, 2, 3, 4, 6, 8, 16, 32, 64, 128};
    // The bounds must ascend, as the first that holds the size wins: 7900 passes 6144 and gets
    // class 8.
    for (int i = 0; i < 10; ++i) {
        if (mib <= k_bounds[i]) {
            MACIBM_machine_info().memory_class = k_classes[i];
            return;
        }
    }
}

void MACIBM_read_machine_description(const std::string& cpuinfo_path)
{
    std::ifstream in(cpuinfo_path);
    std::string line, name;
    bool any = false;
    auto value_of = [](const std::string& l) { return trim(l.substr(l.find(':') + 1)); };
    while (std::getline(in, line)) {
        const std::string key = trim(line.substr(0, line.find(':')));
        if (line.find(':') == std::string::npos) continue;
        if (key == "model name") {
            name = value_of(line);
            // Stored with clock 0 first, so a block without a "cpu MHz" line still leaves a text.
            MACIBM_set_cpu_class(name, 0);
            any = true;
        } else if (key == "cpu MHz" && any) {
            MACIBM_set_cpu_class(name, static_cast<int>(std::atof(value_of(line).c_str())));
        }
    }
    if (!any) MACIBM_set_cpu_class("Unknown CPU", 0);
    struct sysinfo info {};
    // totalram counts units of mem_unit bytes; the shift turns bytes into whole MiB. On failure
    // the memory class stays as it was.
    if (sysinfo(&info) == 0)
        MACIBM_set_memory_class(
            static_cast<int>((static_cast<unsigned long long>(info.totalram) * info.mem_unit) >> 20));
}
