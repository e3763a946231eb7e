#pragma once
// GL enumerant values as text for diagnostics.
#include <cstdint>
#include <string>

// The name of a known enumerant, else the value as "0x%08x".
std::string OGL_gl_enum_name(std::uint32_t value);
// The number of names known (each value once).
int OGL_gl_enum_count();
