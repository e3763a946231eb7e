/*
 * Fills the shared table of GL entry points through one installed lookup function. The lookup has
 * to be set before loading: without it each fetch gives null, so the GL 1.1 load logs its names
 * and returns false.
 */
#include "core/OGL/OGL_gl.h"

#include "core/types/UTL_log.h"

#include <cstring>
#include <string>

OGL_gl_table g_gl;

namespace {
OGL_proc_lookup_fn s_lookup = nullptr;
}

OGL_proc_lookup_fn OGL_set_proc_lookup(OGL_proc_lookup_fn lookup)
{
    OGL_proc_lookup_fn previous = s_lookup;
    s_lookup = lookup;
    return previous;
}

void* OGL_get_proc_address(const char* name, bool try_core)
{
    if (!s_lookup || !name) return nullptr;
    const std::size_t n = std::strlen(name);
    // The length check keeps the suffix compare inside the string: glBindBufferARB has 15
    // characters, so glBindBuffer, its first 12, is asked for first.
    if (try_core && n > 3 && (std::strcmp(name + n - 3, "EXT") == 0 || std::strcmp(name + n - 3, "ARB") == 0)) {
        const std::string core(name, n - 3);
        if (void* p = s_lookup(core.c_str())) return p;
    }
    return s_lookup(name);
}

bool OGL_load_gl11()
{
    bool complete = true;
// A missing name does not end the run, so one load logs them all.
#define OGL_LOAD_ONE(name)                                                                 \
    g_gl.name = reinterpret_cast<decltype(g_gl.name)>(OGL_get_proc_address(#name, false)); \
    if (!g_gl.name) {                                                                      \
        UTL_log(UTL_LOG_ERROR, "OGL", "missing GL 1.1 entry point %s", #name);             \
        complete = false;                                                                  \
    }
    OGL_GL_FUNCS_GL11(OGL_LOAD_ONE)
#undef OGL_LOAD_ONE
#define OGL_LOAD_OPTIONAL(name) g_gl.name = reinterpret_cast<decltype(g_gl.name)>(OGL_get_proc_address(#name, false));
    OGL_GL_FUNCS_LEGACY(OGL_LOAD_OPTIONAL)
#undef OGL_LOAD_OPTIONAL
    return complete;
}

void OGL_clear_gl_table() { g_gl = OGL_gl_table{}; }
