#pragma once
// The one table of GL entry points. Every GL call of the program goes through `g_gl`, so a
// recorder can stand in front of it and tests can inject a driver that lacks functions.
// The GL headers are used for types and constants only.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/OGL/OGL_gl_functions.h"

#include <cstddef>

struct OGL_gl_table {
#define OGL_GL_SLOT(name) decltype(&::name) name = nullptr;
    OGL_GL_FUNCS_ALL(OGL_GL_SLOT)
#undef OGL_GL_SLOT
};

extern OGL_gl_table g_gl;

// How entry points are found: the window layer's lookup in the program, a fake in tests.
using OGL_proc_lookup_fn = void* (*)(const char* name);
// Installs the lookup (null: none, every lookup fails); returns the previous one.
OGL_proc_lookup_fn OGL_set_proc_lookup(OGL_proc_lookup_fn lookup);

// The entry point of a GL function. With try_core and a name ending in "EXT" or "ARB", the name
// without the suffix is tried first. Null when the lookup has none.
void* OGL_get_proc_address(const char* name, bool try_core);

// Fetches the GL 1.1 functions into the table; false when any is missing (the names go to the log).
bool OGL_load_gl11();
// Empties the table (tests).
void OGL_clear_gl_table();

// One slot of the table by name, for the capability set-up's groups.
struct OGL_gl_slot_ref {
    const char* name;
    std::size_t offset;
};
inline void*& OGL_gl_slot(std::size_t offset)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(&g_gl) + offset);
}
