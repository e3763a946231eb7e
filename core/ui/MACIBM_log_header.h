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
    int major = 0, minor = 0, build = 0;
    int platform_id = 2;
    int service_pack_major = 0, service_pack_minor = 0;
    int processor_type = 0;
    bool memory_known = false;
    std::uint64_t physical_bytes = 0;
    std::uint64_t virtual_bytes = 0;
    std::vector<macibm_processor> processors;
};

// The kernel's release numbers, the processor type, sysinfo's memory and one entry per
// processor block of cpuinfo_path.
macibm_system_facts MACIBM_read_system_facts(const std::string& cpuinfo_path = "/proc/cpuinfo");

// From the version line to the folder line and its blank line.
std::string MACIBM_machine_header_text(const macibm_system_facts& facts, const std::string& root_folder,
                                       bool case_sensitive);

// The options (keys that begin with '-') in key order between two rules of dashes; "" without
// any. Credentials in a
// value ("user:secret@host") are masked, as are the values of password and token options: the
// log is meant to be sent to support.
std::string MACIBM_command_line_dump(const std::map<std::string, std::string>& options);
