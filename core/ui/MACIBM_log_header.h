#pragma once
// The machine description and the command-line block that follow the log file's first lines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct macibm_processor {
    std::string name;  // empty when the system gives none
    int mhz = -1;      // below 0 when the system gives none
};

// What the header says about the machine; read from the system, or made up by tests.
struct macibm_system_facts {
    std::string system_name;     // the kernel's name ("Linux")
    std::string kernel_release;  // "6.1.0-13-amd64"
    std::string distribution;    // os-release's PRETTY_NAME; empty when the system names none
    int system_bits = 0;         // the kernel's word size
    int processor_type = 0;
    bool memory_known = false;
    std::uint64_t physical_bytes = 0;
    std::uint64_t virtual_bytes = 0;
    std::vector<macibm_processor> processors;
};

// The log file's name on the desktop; its header names the file by it.
inline constexpr const char* MACIBM_log_file_name = "Talvor Installer Log.txt";

// The header's first lines: what wrote the log and when (started: asctime's text with its line
// end), who made it, and what to do with it. They name the maker and the product, never an
// internal name: users send this file to support.
std::string MACIBM_log_intro_text(const std::string& installer_name, const char* compiled_date,
                                  const char* compiled_time, const std::string& started);

// The kernel's name, release and word size, the processor type, the distribution's name (from
// os_release_path; empty: "/etc/os-release", else "/usr/lib/os-release"), sysinfo's memory and
// one entry per processor block of cpuinfo_path.
macibm_system_facts MACIBM_read_system_facts(const std::string& cpuinfo_path = "/proc/cpuinfo",
                                             const std::string& os_release_path = "");
// PRETTY_NAME of an os-release file, its quotes and escapes undone; "" when it has none.
std::string MACIBM_read_distribution_name(const std::string& os_release_path);

// From the version line to the folder line and its blank line.
std::string MACIBM_machine_header_text(const macibm_system_facts& facts, const std::string& root_folder,
                                       bool case_sensitive);

// The options (keys that begin with '-') in key order between two rules of dashes; "" without
// any. Credentials in a
// value ("user:secret@host") are masked, as are the values of password and token options: the
// log is meant to be sent to support.
std::string MACIBM_command_line_dump(const std::map<std::string, std::string>& options);
