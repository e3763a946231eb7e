// Tone mapping of linear colour into the displayable range.
#include "srgb.glsl"
#ifndef WANT_LIGHTMETER
#define WANT_LIGHTMETER 0
#endif
#ifndef TONE_MODE
#define TONE_MODE 0
#endif
#ifndef VSHADER_TONE_ONLY
#define VSHADER_TONE_ONLY 0
#endif

// A 1x1 texture holding the exposure, or the plain gain.
uniform sampler2D u_tex_tone;
#if !USE_UBOS
uniform float u_tonemap_gain;
#endif

float tone_gain()
{
#if WANT_LIGHTMETER
    return texture2D(u_tex_tone, vec2(0.5)).r;
#else
    return u_tonemap_gain;
#endif
}

vec3 tone_map(vec3 c)
{
    c *= tone_gain();
#if TONE_MODE == 1
    return c / (vec3(1.0) + c);
#else
    return clamp(c, 0.0, 1.0);
#endif
}
