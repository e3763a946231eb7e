#pragma once
// GL enumerants for pixel formats and internal formats. Constants only: no GL function is called
// from here; calls go through the graphics layer's entry-point table.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
