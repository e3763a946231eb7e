// Glyph quads: coverage from the atlas's first channel; with BORDER, an outline band in its
// second channel drawn in the outline colour, giving a premultiplied result.
#include "prefix.glsl"
#include "srgb.glsl"

VARYING(vec4, v_color);
VARYING(vec2, v_tex);
#if BORDER
VARYING(vec4, v_outline);
#endif

#if VSHADER
ATTRIBUTE(vec4, a_vertex);
ATTRIBUTE(vec4, a_color);
ATTRIBUTE(vec2, a_texcoord0);
#if BORDER
ATTRIBUTE(vec4, a_texcoord1);
#endif

void main()
{
    gl_Position = u_mvp_matrix * vec4(a_vertex.xyz - u_mv_offset, 1.0);
    vec4 color = a_color;
#if SRGB
    // The target encodes to sRGB, so the colours it is given must be linear.
    color.rgb = to_linear(color.rgb);
#endif
    v_color = color;
    v_tex = a_texcoord0;
#if BORDER
    vec4 outline = a_texcoord1;
#if SRGB
    outline.rgb = to_linear(outline.rgb);
#endif
    v_outline = outline;
#endif
    STD_BROADCAST
}
#endif

#if FSHADER
uniform sampler2D u_tex;

void main()
{
    vec4 texel = texture2D(u_tex, v_tex);
#if BORDER
    float outline_alpha = texel.g * v_outline.a;
    float main_alpha = texel.r * (1.0 - outline_alpha) * v_color.a;
    gl_FragColor = vec4(v_color.rgb * main_alpha + v_outline.rgb * outline_alpha, outline_alpha + main_alpha);
#else
    gl_FragColor = vec4(v_color.rgb, texel.r * v_color.a);
#endif
}
#endif
