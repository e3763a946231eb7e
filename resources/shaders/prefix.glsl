// Common prelude of every program file; include it first.
// The program puts the version line, the stage and capability defines and the variant defines
// in front, and declares the uniform blocks right after this text.
#ifndef HAS_CORE
#define HAS_CORE 0
#endif
#ifndef USE_UBOS
#define USE_UBOS 0
#endif

#if __VERSION__ >= 130
#define GLSL_130 1
#elif defined(GL_EXT_gpu_shader4)
#extension GL_EXT_gpu_shader4 : enable
#define GLSL_130 0
#else
#error "This program needs GLSL 1.30 or GL_EXT_gpu_shader4."
#endif

// Broadcasting one draw to several views needs uniform blocks and layer output from the
// vertex stage.
#if HAS_UBO && HAS_AMD_SHADER_VIEWPORT_LAYER_ARRAY && VSHADER
#define HAS_BROADCAST 1
#else
#define HAS_BROADCAST 0
#endif

#if GLSL_130
#if VSHADER
#define VARYING(t, v) out t v
#define ATTRIBUTE(t, v) in t v
#else
#define VARYING(t, v) in t v
#define ATTRIBUTE(t, v) in t v
#endif
#define texture2D texture
#define texture2DLod textureLod
#define texture2DProj textureProj
#define texture3D texture
#define textureCube texture
#define shadow2D texture
#else
#define VARYING(t, v) varying t v
#define ATTRIBUTE(t, v) attribute t v
#endif

#if VSHADER
#if HAS_BROADCAST
#define TRANSFORM_INDEX (gl_InstanceID % u_transform_count)
#define u_modelview_matrix (modelview_matrix[TRANSFORM_INDEX])
#define u_mvp_matrix (mvp_matrix[TRANSFORM_INDEX])
#define u_projection_matrix (projection_matrix[TRANSFORM_INDEX])
#define u_modelview_inverse (modelview_inverse[TRANSFORM_INDEX])
// One view is drawn at a time here. Writing gl_ViewportIndex or gl_Layer, even behind a test,
// moves the driver onto its viewport-array path, which rounds line ends differently; so the
// broadcast leaves both alone.
#define STD_BROADCAST
#else
#define u_modelview_matrix modelview_matrix
#define u_mvp_matrix mvp_matrix
#define u_projection_matrix projection_matrix
#define u_modelview_inverse modelview_inverse
#define STD_BROADCAST
#endif
#define u_eye (u_modelview_inverse[3].xyz)
// Positions come out the same whichever way the transform reached the shader.
invariant gl_Position;
#endif

#if HAS_TESS && (TCSHADER || TESHADER)
#extension GL_ARB_tessellation_shader : enable
#endif
