#pragma once
// The machine description that the usage analytics reports: a processor class text and a
// memory class.
#include <string>

struct macibm_machine_info {
    std::string cpu_class;  // at most 255 bytes
    int memory_class = 0;
};
macibm_machine_info& MACIBM_machine_info();

// "<name before '@', without (R) and (TM)> - Speed: <400 MHz band in GHz> GHz - Cores: <n>".
void MACIBM_set_cpu_class(const std::string& processor_name, int mhz);
// 1, 2, 3, 4, 6, 8, 16, 32, 64 or 128 for up to that many GiB; above 128 GiB unchanged.
void MACIBM_set_memory_class(int mib);
// Fills both from the system (/proc/cpuinfo, sysinfo); a missing name reads "Unknown CPU".
void MACIBM_read_machine_description(const std::string& cpuinfo_path = "/proc/cpuinfo");
