#pragma once
// Textures on the GL side: the cached bind of the calling thread, and the uploads, binds and
// deletions that texture objects (core/TEX) hand to the graphics layer.
#include "core/OGL/OGL_gl.h"

// Binds name to target on a texture unit (0..15) through the calling thread's bound-texture
// table: a name already bound there costs nothing. Targets outside the table bind nothing.
void OGL_bind_texture(GLenum target, GLuint name, int unit);
// The table's row of a target, or -1.
int OGL_texture_target_index(GLenum target);

// Makes texture objects upload, bind and delete through GL, and tells them the driver's limits
// and the settings they read. Run after the capabilities are known; OGL_startup does it.
void OGL_install_texture_gpu();
// Back to memory-only textures (tests, shutdown).
void OGL_uninstall_texture_gpu();
