// Colour-space conversions between sRGB-encoded and linear values.
#ifndef SRGB_DEFINED
#define SRGB_DEFINED 1
#if HAS_SRGB
float to_linear(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }
float to_srgb(float c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055; }
vec3 to_linear(vec3 c) { return vec3(to_linear(c.r), to_linear(c.g), to_linear(c.b)); }
vec3 to_srgb(vec3 c) { return vec3(to_srgb(c.r), to_srgb(c.g), to_srgb(c.b)); }
#else
float to_linear(float c) { return pow(max(c, 0.0), 2.2); }
float to_srgb(float c) { return pow(max(c, 0.0), 1.0 / 2.2); }
vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
#endif
#endif
