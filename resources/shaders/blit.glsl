// Draws a texture over the viewport: s, t pick the texel, r the layer, q the depth.
#include "prefix.glsl"
#if TONE
#include "tone_map.glsl"
#endif

VARYING(vec4, v_tex);

#if VSHADER
ATTRIBUTE(vec4, a_vertex);
ATTRIBUTE(vec4, a_texcoord0);

void main()
{
    gl_Position = u_mvp_matrix * vec4(vec3(a_vertex.xy, 0.0) - u_mv_offset, 1.0);
    v_tex = a_texcoord0;
    STD_BROADCAST
}
#endif

#if FSHADER
#if TARGET == 4
uniform sampler2DRect u_src_tex;
#define FETCH() texture(u_src_tex, v_tex.st)
#elif TARGET == 3
uniform sampler2DArray u_src_tex;
#define FETCH() texture(u_src_tex, vec3(v_tex.st, v_tex.p))
#elif TARGET == 2
uniform samplerCube u_src_tex;
#define FETCH() texture(u_src_tex, vec3(v_tex.st * 2.0 - 1.0, v_tex.q))
#elif TARGET == 1
uniform sampler3D u_src_tex;
#define FETCH() texture(u_src_tex, vec3(v_tex.st, v_tex.q))
#else
uniform sampler2D u_src_tex;
#define FETCH() texture2D(u_src_tex, v_tex.st)
#endif

void main()
{
    vec4 color = FETCH();
#if TONE
    color.rgb = tone_map(color.rgb);
#endif
    gl_FragColor = color;
}
#endif
