#pragma once
// The start-up warning about a graphics driver that is known not to run the installer.
#include <string>

// What the check looks at: the OpenGL vendor, renderer and version strings.
struct INS_gpu_facts {
    std::string vendor, renderer, version;
};

// The vendor is exactly "Intel", the renderer one of the two HD Graphics models, and the version
// reads "%d.%d.%d - %*s %d.%d.%d.%d" with a driver build (its last number) of 4541 or lower.
bool INS_gpu_driver_is_known_bad(const INS_gpu_facts& facts);

// Shows the warning (an error alert with the help page's address) when the driver is known not
// to work; the installer carries on either way. True when it was shown.
bool INS_check_intel_gpu_driver(const INS_gpu_facts& facts);

// This run's facts: the context's strings, or for tests "--gl_driver=VENDOR|RENDERER|VERSION".
INS_gpu_facts INS_read_gpu_facts();
