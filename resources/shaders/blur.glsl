// One pass of a separable Gaussian blur: each pair of taps is one bilinear read between two
// texels. Reads are clamped to the part of the texture the pass works on.
#include "prefix.glsl"

VARYING(vec2, v_tex);
VARYING(vec4, v_color);

#if VSHADER
ATTRIBUTE(vec4, a_vertex);
ATTRIBUTE(vec4, a_color);
ATTRIBUTE(vec2, a_texcoord0);

void main()
{
    // The quad comes in clip coordinates.
    gl_Position = vec4(a_vertex.xy, 0.0, 1.0);
    v_tex = a_texcoord0;
    v_color = a_color;
}
#endif

#if FSHADER
uniform sampler2D u_tex;
uniform vec2 u_pixel;
uniform vec2 u_taps[MAX_FILTER_SIZE];
uniform int u_filter_size;
uniform vec4 u_clamp;

void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < u_filter_size; ++i) {
        vec2 at = clamp(v_tex + u_taps[i].y * u_pixel, u_clamp.xy, u_clamp.zw);
        sum += u_taps[i].x * texture2D(u_tex, at);
    }
#if !USE_ALPHA
    sum.a = 1.0;
#endif
    gl_FragColor = sum * v_color;
}
#endif
