/*
 * Names each GL function once, in lists that apply a given macro to each name, so that the same
 * list can declare the table's slots, load them or install recording thunks without these drifting
 * apart. The lists are joined at the end into one for the fetched groups and one for the whole
 * table. A name carries the suffix of the header declaration whose type its slot takes, even where
 * the function found for it is the core one.
 */
#pragma once
// The GL entry points the graphics layer calls, grouped as the capability set-up fetches them.
// Each list is an X-macro: X(name). The group order is the fetch order.
// The lists keep their lines as written: the formatter would break them at every name.
// clang-format off

// GL 1.1, fetched by name like everything else so that a recorder can stand between.
#define OGL_GL_FUNCS_GL11(X) \
    X(glGetString) X(glGetIntegerv) X(glGetFloatv) X(glGetBooleanv) X(glGetError) X(glIsEnabled) \
    X(glEnable) X(glDisable) X(glBlendFunc) X(glDepthMask) X(glDepthFunc) X(glColorMask) \
    X(glScissor) X(glViewport) X(glClear) X(glClearColor) X(glClearDepth) X(glCullFace) X(glFrontFace) \
    X(glPolygonOffset) X(glLineWidth) X(glPointSize) X(glHint) X(glDrawArrays) X(glDrawElements) \
    X(glFlush) X(glFinish) X(glReadPixels) X(glPixelStorei) X(glReadBuffer) X(glDrawBuffer) \
    X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glTexImage2D) X(glTexSubImage2D) \
    X(glTexParameteri) X(glTexParameterf) X(glGetTexLevelParameteriv) X(glGetTexImage) X(glIsTexture)

// Fixed-function state of compatibility contexts; fetched with GL 1.1 but optional (a core
// context has none, and the callers skip a missing one).
#define OGL_GL_FUNCS_LEGACY(X) \
    X(glLightModelfv) X(glLightModeli) X(glAlphaFunc) X(glShadeModel) X(glColorMaterial) X(glFogi)

#define OGL_GL_FUNCS_MAP_RANGE(X) X(glMapBufferRange) X(glFlushMappedBufferRange)
// A core context cannot draw without a bound vertex array object, so there these are required
// rather than a convenience.
#define OGL_GL_FUNCS_VERTEX_ARRAYS(X) X(glBindVertexArray) X(glDeleteVertexArrays) X(glGenVertexArrays) X(glIsVertexArray)
// Basic as they are, these came after GL 1.1, so they do not belong in the first list, where a
// missing name makes the load fail.
#define OGL_GL_FUNCS_TEXTURE(X) X(glActiveTexture) X(glTexImage3D) X(glTexSubImage3D) X(glCopyTexSubImage3D) X(glBlendColor)
// Without its suffix, glProgramParameteriARB is the glProgramParameteri of the program binary
// group: two slots that can hold the same function. The face variant never became core, so it
// depends on its suffixed name.
#define OGL_GL_FUNCS_GSHADER(X) \
    X(glProgramParameteriARB) X(glFramebufferTextureARB) X(glFramebufferTextureLayerARB) X(glFramebufferTextureFaceARB)
// Ranges bound as uniform buffers must start at a multiple of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT:
// with 256, a block placed after data that ends at byte 300 starts at 512.
#define OGL_GL_FUNCS_UBO(X) \
    X(glGetUniformIndices) X(glGetActiveUniformsiv) X(glGetActiveUniformName) X(glGetUniformBlockIndex) \
    X(glGetActiveUniformBlockiv) X(glGetActiveUniformBlockName) X(glUniformBlockBinding) X(glBindBufferRange) \
    X(glBindBufferBase)
// When the suffix is dropped, these slots hold the core functions, which are stricter:
// glBindFramebuffer takes only names from glGenFramebuffers, while the EXT form accepts unused
// ones.
#define OGL_GL_FUNCS_FBO(X) \
    X(glIsRenderbufferEXT) X(glBindRenderbufferEXT) X(glDeleteRenderbuffersEXT) X(glGenRenderbuffersEXT) \
    X(glRenderbufferStorageEXT) X(glGetRenderbufferParameterivEXT) X(glIsFramebufferEXT) X(glBindFramebufferEXT) \
    X(glDeleteFramebuffersEXT) X(glGenFramebuffersEXT) X(glCheckFramebufferStatusEXT) X(glFramebufferTexture1DEXT) \
    X(glFramebufferTexture2DEXT) X(glFramebufferTexture3DEXT) X(glFramebufferRenderbufferEXT) \
    X(glGetFramebufferAttachmentParameterivEXT) X(glGenerateMipmapEXT)
#define OGL_GL_FUNCS_FRAMEBLIT(X) X(glBlitFramebufferEXT)
#define OGL_GL_FUNCS_FB_MSAA(X) X(glRenderbufferStorageMultisampleEXT)
// Core GL names these differently (glColorMaski, glEnablei), so dropping the suffix does not lead
// to the core function.
#define OGL_GL_FUNCS_DRAWBUF2(X) \
    X(glColorMaskIndexedEXT) X(glGetBooleanIndexedvEXT) X(glGetIntegerIndexedvEXT) X(glEnableIndexedEXT) \
    X(glDisableIndexedEXT) X(glIsEnabledIndexedEXT)
#define OGL_GL_FUNCS_GPU_SHAD4(X) \
    X(glGetUniformuivEXT) X(glBindFragDataLocationEXT) X(glGetFragDataLocationEXT) X(glUniform1uiEXT) \
    X(glUniform2uiEXT) X(glUniform3uiEXT) X(glUniform4uiEXT) X(glUniform1uivEXT) X(glUniform2uivEXT) \
    X(glUniform3uivEXT) X(glUniform4uivEXT)
// A fence must reach the GPU before a wait on it can end, so flush first or pass
// GL_SYNC_FLUSH_COMMANDS_BIT.
#define OGL_GL_FUNCS_SYNC(X) \
    X(glFenceSync) X(glIsSync) X(glDeleteSync) X(glClientWaitSync) X(glWaitSync) X(glGetInteger64v) X(glGetSynciv)
// Source and destination may be the same buffer only when the two ranges do not overlap.
#define OGL_GL_FUNCS_COPY_BUF(X) X(glCopyBufferSubData)
#define OGL_GL_FUNCS_ARRAY_TEX(X) X(glFramebufferTextureLayerEXT)
// The base is added after the index is read: index 5 with base 100 fetches vertex 105, so 16-bit
// indices can reach past vertex 65535.
#define OGL_GL_FUNCS_BASE_VERT(X) \
    X(glDrawElementsBaseVertex) X(glDrawRangeElementsBaseVertex) X(glDrawElementsInstancedBaseVertex) \
    X(glMultiDrawElementsBaseVertex)
// A divisor of 0 steps an attribute per vertex; with 2, instances 0 and 1 share a value and
// instance 2 takes the next.
#define OGL_GL_FUNCS_INSTANCE(X) X(glDrawArraysInstancedARB) X(glDrawElementsInstancedARB) X(glVertexAttribDivisorARB)
#define OGL_GL_FUNCS_TESS(X) X(glPatchParameteri) X(glPatchParameterfv)
#define OGL_GL_FUNCS_TEX_MULTI(X) X(glTexImage2DMultisample) X(glTexImage3DMultisample) X(glGetMultisamplefv) X(glSampleMaski)
// glViewport and glScissor set the values for every index, so indexed calls must come after them.
#define OGL_GL_FUNCS_VIEWPORT_ARRAY(X) \
    X(glViewportArrayv) X(glViewportIndexedf) X(glViewportIndexedfv) X(glScissorArrayv) X(glScissorIndexed) \
    X(glScissorIndexedv) X(glDepthRangeArrayv) X(glDepthRangeIndexed) X(glGetFloati_v) X(glGetDoublei_v)
// Storage made here is immutable: a later glTexImage2D on the texture fails, while glTexSubImage2D
// still works.
#define OGL_GL_FUNCS_TEX_STORAGE(X) X(glTexStorage1D) X(glTexStorage2D) X(glTexStorage3D)
// A persistent mapping needs its flag both here and in glMapBufferRange.
#define OGL_GL_FUNCS_BUF_STORAGE(X) X(glBufferStorage)
#define OGL_GL_FUNCS_MULTI_BIND(X) \
    X(glBindBuffersBase) X(glBindBuffersRange) X(glBindTextures) X(glBindSamplers) X(glBindImageTextures) \
    X(glBindVertexBuffers)
#define OGL_GL_FUNCS_CLIP_CONTROL(X) X(glClipControl)
// A driver may refuse a binary it saved earlier, so the link status must be checked after loading
// one.
#define OGL_GL_FUNCS_PROGRAM_BINARY(X) X(glGetProgramBinary) X(glProgramBinary) X(glProgramParameteri)
#define OGL_GL_FUNCS_DEBUG(X) \
    X(glDebugMessageControlARB) X(glDebugMessageInsertARB) X(glDebugMessageCallbackARB) X(glGetDebugMessageLogARB) \
    X(glPushDebugGroup) X(glPopDebugGroup) X(glObjectLabel) X(glGetObjectLabel) X(glObjectPtrLabel) \
    X(glGetObjectPtrLabel)
// The core set: 126 functions every supported driver has.
#define OGL_GL_FUNCS_CORE(X) \
    X(glDrawBuffers) X(glVertexAttrib1d) X(glVertexAttrib1dv) X(glVertexAttrib1f) X(glVertexAttrib1fv) \
    X(glVertexAttrib1s) X(glVertexAttrib1sv) X(glVertexAttrib2d) X(glVertexAttrib2dv) X(glVertexAttrib2f) \
    X(glVertexAttrib2fv) X(glVertexAttrib2s) X(glVertexAttrib2sv) X(glVertexAttrib3d) X(glVertexAttrib3dv) \
    X(glVertexAttrib3f) X(glVertexAttrib3fv) X(glVertexAttrib3s) X(glVertexAttrib3sv) X(glVertexAttrib4Nbv) \
    X(glVertexAttrib4Niv) X(glVertexAttrib4Nsv) X(glVertexAttrib4Nub) X(glVertexAttrib4Nubv) X(glVertexAttrib4Nuiv) \
    X(glVertexAttrib4Nusv) X(glVertexAttrib4bv) X(glVertexAttrib4d) X(glVertexAttrib4dv) X(glVertexAttrib4f) \
    X(glVertexAttrib4fv) X(glVertexAttrib4iv) X(glVertexAttrib4s) X(glVertexAttrib4sv) X(glVertexAttrib4ubv) \
    X(glVertexAttrib4uiv) X(glVertexAttrib4usv) X(glVertexAttribPointer) X(glEnableVertexAttribArray) \
    X(glDisableVertexAttribArray) X(glGetVertexAttribdv) X(glGetVertexAttribfv) X(glGetVertexAttribiv) \
    X(glGetVertexAttribPointerv) X(glDeleteShader) X(glDetachShader) X(glCreateShader) X(glShaderSource) \
    X(glCompileShader) X(glCreateProgram) X(glAttachShader) X(glLinkProgram) X(glUseProgram) X(glDeleteProgram) \
    X(glValidateProgram) X(glUniform1f) X(glUniform2f) X(glUniform3f) X(glUniform4f) X(glUniform1i) \
    X(glUniform2i) X(glUniform3i) X(glUniform4i) X(glUniform1fv) X(glUniform2fv) X(glUniform3fv) \
    X(glUniform4fv) X(glUniform1iv) X(glUniform2iv) X(glUniform3iv) X(glUniform4iv) X(glUniformMatrix2fv) \
    X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glIsShader) X(glIsProgram) X(glGetShaderiv) X(glGetProgramiv) \
    X(glGetAttachedShaders) X(glGetShaderInfoLog) X(glGetProgramInfoLog) X(glGetUniformLocation) \
    X(glGetActiveUniform) X(glGetUniformfv) X(glGetUniformiv) X(glGetShaderSource) X(glBindAttribLocation) \
    X(glGetActiveAttrib) X(glGetAttribLocation) X(glStencilFuncSeparate) X(glStencilOpSeparate) \
    X(glStencilMaskSeparate) X(glCompressedTexImage3D) X(glCompressedTexImage2D) X(glCompressedTexImage1D) \
    X(glCompressedTexSubImage3D) X(glCompressedTexSubImage2D) X(glCompressedTexSubImage1D) \
    X(glGetCompressedTexImage) X(glBlendFuncSeparate) X(glBindBuffer) X(glDeleteBuffers) X(glGenBuffers) \
    X(glIsBuffer) X(glBufferData) X(glBufferSubData) X(glGetBufferSubData) X(glMapBuffer) X(glUnmapBuffer) \
    X(glGetBufferParameteriv) X(glGetBufferPointerv) X(glGenQueries) X(glDeleteQueries) X(glIsQuery) \
    X(glBeginQuery) X(glEndQuery) X(glGetQueryiv) X(glGetQueryObjectiv) X(glGetQueryObjectuiv) \
    X(glBlendEquationSeparate) X(glUniformMatrix2x3fv) X(glUniformMatrix3x2fv) X(glUniformMatrix2x4fv) \
    X(glUniformMatrix4x2fv) X(glUniformMatrix3x4fv) X(glUniformMatrix4x3fv)

// A new group must be added here too; otherwise its functions get no slot and no recording thunk.
#define OGL_GL_FUNCS_FETCHED(X) \
    OGL_GL_FUNCS_MAP_RANGE(X) OGL_GL_FUNCS_VERTEX_ARRAYS(X) OGL_GL_FUNCS_TEXTURE(X) OGL_GL_FUNCS_GSHADER(X) \
    OGL_GL_FUNCS_UBO(X) OGL_GL_FUNCS_FBO(X) OGL_GL_FUNCS_FRAMEBLIT(X) OGL_GL_FUNCS_FB_MSAA(X) \
    OGL_GL_FUNCS_DRAWBUF2(X) OGL_GL_FUNCS_GPU_SHAD4(X) OGL_GL_FUNCS_SYNC(X) OGL_GL_FUNCS_COPY_BUF(X) \
    OGL_GL_FUNCS_ARRAY_TEX(X) OGL_GL_FUNCS_BASE_VERT(X) OGL_GL_FUNCS_INSTANCE(X) OGL_GL_FUNCS_TESS(X) \
    OGL_GL_FUNCS_TEX_MULTI(X) OGL_GL_FUNCS_VIEWPORT_ARRAY(X) OGL_GL_FUNCS_TEX_STORAGE(X) \
    OGL_GL_FUNCS_BUF_STORAGE(X) OGL_GL_FUNCS_MULTI_BIND(X) OGL_GL_FUNCS_CLIP_CONTROL(X) \
    OGL_GL_FUNCS_PROGRAM_BINARY(X) OGL_GL_FUNCS_DEBUG(X) OGL_GL_FUNCS_CORE(X)

// Each name becomes a member of one struct, so a name in two lists would not compile.
#define OGL_GL_FUNCS_ALL(X) OGL_GL_FUNCS_GL11(X) OGL_GL_FUNCS_LEGACY(X) OGL_GL_FUNCS_FETCHED(X)
// clang-format on
