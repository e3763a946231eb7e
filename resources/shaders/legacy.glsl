// Fixed-function emulation: vertex colour, up to two textures, fog, simple lighting, alpha test.
#include "prefix.glsl"
#include "srgb.glsl"
#if TONE_MAPPING
#include "tone_map.glsl"
#endif

VARYING(vec4, v_color);
#if NUM_TU > 0
VARYING(vec2, v_tex0);
#endif
#if NUM_TU > 1
VARYING(vec2, v_tex1);
#endif
#if FOG
VARYING(float, v_fog);
#endif

#if VSHADER
ATTRIBUTE(vec4, a_vertex);
ATTRIBUTE(vec4, a_color);
#if LIT
ATTRIBUTE(vec3, a_normal);
#endif
#if NUM_TU > 0
ATTRIBUTE(vec2, a_texcoord0);
#endif
#if NUM_TU > 1
ATTRIBUTE(vec2, a_texcoord1);
#endif

void main()
{
    vec4 position = vec4(a_vertex.xyz - u_mv_offset, 1.0);
    gl_Position = u_mvp_matrix * position;
    vec4 color = a_color;
#if GAMMA
    // The target encodes to sRGB, so the colours it is given must be linear.
    color.rgb = to_linear(color.rgb);
#endif
#if LIT
    vec3 n = normalize(mat3(u_modelview_matrix) * a_normal);
    color.rgb *= 0.35 + 0.65 * max(n.z, 0.0);
#endif
    v_color = color;
#if NUM_TU > 0
    v_tex0 = a_texcoord0;
#endif
#if NUM_TU > 1
    v_tex1 = a_texcoord1;
#endif
#if FOG
    vec4 eye = u_modelview_matrix * position;
    v_fog = clamp(exp(-gl_Fog.density * length(eye.xyz)), 0.0, 1.0);
#endif
    STD_BROADCAST
}
#endif

#if FSHADER
#if NUM_TU > 0
uniform sampler2D u_tex0;
#endif
#if NUM_TU > 1
uniform sampler2D u_tex1;
#endif

void main()
{
    vec4 color = v_color;
#if NUM_TU > 0
    vec4 texel = texture2D(u_tex0, v_tex0);
#if GAMMA
    texel.rgb = to_linear(texel.rgb);
#endif
    color *= texel;
#endif
#if NUM_TU > 1
    color *= texture2D(u_tex1, v_tex1);
#endif
#if ALPHA_TEST == 1
    if (color.a <= 0.0) discard;
#elif ALPHA_TEST == 2
    if (color.a < 0.5) discard;
#endif
#if FOG
    vec3 fog_color = gl_Fog.color.rgb;
#if GAMMA
    fog_color = to_linear(fog_color);
#endif
    color.rgb = mix(fog_color, color.rgb, v_fog);
#endif
#if TONE_MAPPING
    color.rgb = tone_map(color.rgb);
#endif
    gl_FragColor = color;
}
#endif
