#include "core/ui/MACIBM_log_header.h"

#include "core/types/UTL_string.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace {

std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string masked_value(const std::string& key, const std::string& value)
{
    const std::string k = lower(key);
    if (k.find("password") != std::string::npos || k.find("token") != std::string::npos) return "***";
    // "scheme://user:secret@host" or "user:secret@host"
    const std::size_t scheme = value.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = value.find('@', start);
    if (at == std::string::npos) return value;
    const std::size_t colon = value.find(':', start);
    if (colon == std::string::npos || colon > at) return value;
    return value.substr(0, colon + 1) + "***" + value.substr(at);
}

}  // namespace

macibm_system_facts MACIBM_read_system_facts(const std::string& cpuinfo_path, const std::string& os_release_path)
{
    macibm_system_facts f;
    f.system_bits = static_cast<int>(sizeof(void*) * 8);
    struct utsname u {};
    if (uname(&u) == 0) {
        f.system_name = u.sysname;
        f.kernel_release = u.release;
        const std::string machine = u.machine;
        f.processor_type = machine == "x86_64" ? 8664 : machine == "aarch64" ? 43620 : 0;
        // A 64-bit kernel may run a 32-bit program: its machine name says what the system is.
        f.system_bits = machine.ends_with("64") || machine == "s390x" ? 64 : 32;
    }
    if (!os_release_path.empty()) {
        f.distribution = MACIBM_read_distribution_name(os_release_path);
    } else {
        f.distribution = MACIBM_read_distribution_name("/etc/os-release");
        if (f.distribution.empty()) f.distribution = MACIBM_read_distribution_name("/usr/lib/os-release");
    }
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        f.memory_known = true;
        f.physical_bytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
        f.virtual_bytes = std::uint64_t{1} << 47;  // the user address space of a 64-bit process
        struct rlimit limit {};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            f.virtual_bytes = std::min<std::uint64_t>(f.virtual_bytes, limit.rlim_cur);
    }
    std::ifstream in(cpuinfo_path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "processor") f.processors.emplace_back();
        else if (f.processors.empty()) continue;
        else if (key == "model name") f.processors.back().name = value;
        else if (key == "cpu MHz") f.processors.back().mhz = static_cast<int>(std::atof(value.c_str()));
    }
    return f;
}

std::string MACIBM_read_distribution_name(const std::string& os_release_path)
{
    std::ifstream in(os_release_path);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        std::string value = trim(line.substr(12));
        // Shell-style: one pair of quotes around the value, a backslash before a quoted character.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return {};
}

std::string MACIBM_log_intro_text(const std::string& installer_name, const char* compiled_date,
                                  const char* compiled_time, const std::string& started)
{
    return std::string(MACIBM_log_file_name) + " for " + installer_name + " compiled on " + compiled_date + " " +
           compiled_time + "\nInstaller started on " + started + "\n" +
           "This log file is generated automatically by Brindel applications and contains diagnostics about your "
           "graphics hardware, installation, and any error conditions.\n"
           "If you need to contact tech support or file a bug, please send us this file. NOTE: this file is "
           "rewritten every time you start ANY of your Brindel applications.\n\n";
}

std::string MACIBM_machine_header_text(const macibm_system_facts& f, const std::string& root_folder,
                                       bool case_sensitive)
{
    const std::string system = f.system_name.empty() ? "Linux" : f.system_name;
    std::string text = system + " " + (f.kernel_release.empty() ? "(unknown release)" : f.kernel_release) + " (" +
                       (f.distribution.empty() ? "unknown distribution" : f.distribution) + ")";
    text += UTL_string_printf("\nThis is a %d-bit version of %s.\n", f.system_bits, system.c_str());
    text += UTL_string_printf("CPU type: %d\n", f.processor_type);
    if (f.memory_known) {
        text += UTL_string_printf("Physical Memory (total for computer): %llu\n",
                                  static_cast<unsigned long long>(f.physical_bytes));
        text += UTL_string_printf("Maximum Virtual Memory (for Talvor only): %llu\n",
                                  static_cast<unsigned long long>(f.virtual_bytes));
    } else {
        text += "Unable to get memory info.\n";
    }
    // Each processor by its index, as the system counts them.
    for (std::size_t i = 0; i < f.processors.size(); ++i) {
        const macibm_processor& p = f.processors[i];
        text += UTL_string_printf("CPU %zu: ", i);
        if (!p.name.empty()) text += p.name + " ";
        if (p.mhz >= 0) text += UTL_string_printf(" Speed (mhz): %d", p.mhz);
        text += "\n";
    }
    text += "\nTalvor folder:'" + root_folder + "', case sensitive=" + (case_sensitive ? "1" : "0") + "\n\n";
    return text;
}

std::string MACIBM_command_line_dump(const std::map<std::string, std::string>& options)
{
    const std::string rule(67, '-');
    std::string text = rule + "\nApplication was launched with the following command line options...\n";
    const std::size_t heading = text.size();
    for (const auto& [key, value] : options) {
        // The installation argument is no option (the store keeps its words as keys).
        if (key.empty() || key[0] != '-') continue;
        text += "\t'" + key;
        if (!value.empty()) text += "'='" + masked_value(key, value);
        text += "'\n";
    }
    if (text.size() == heading) return {};
    return text + rule + "\n\n";
}
