#pragma once
// Stands in front of the GL entry-point table and writes down every call: name and arguments.
// While it lives, `g_gl` points at its thunks; the functions it wraps still run, and a slot
// that was empty stays a harmless no-op returning zero (so tests can run without a driver).
#include "core/OGL/OGL_gl.h"

#include <cstddef>
#include <string>
#include <vector>

struct OGL_gl_call {
    const char* name;
    std::vector<double> args;  // numbers as given; pointers as their address
    std::string text;          // the first text argument, when there is one
};

class OGL_gl_recorder {
public:
    OGL_gl_recorder();
    ~OGL_gl_recorder();
    OGL_gl_recorder(const OGL_gl_recorder&) = delete;
    OGL_gl_recorder& operator=(const OGL_gl_recorder&) = delete;

    const std::vector<OGL_gl_call>& calls() const { return m_calls; }
    void clear()
    {
        m_calls.clear();
        m_draw_calls = 0;
        m_swaps = 0;
    }
    // Calls of one function.
    std::size_t count(const char* name) const;
    std::size_t draw_calls() const { return m_draw_calls; }
    // Buffer swaps by the frame end (not a GL call, so counted apart).
    std::size_t swaps() const { return m_swaps; }
    // Stops writing calls down (the counts stay) while the thunks keep passing calls on.
    void set_keep_calls(bool keep) { m_keep = keep; }
    std::size_t total() const { return m_total; }
    // The table as it was before, with the real functions.
    const OGL_gl_table& wrapped() const { return m_saved; }

    // Used by the thunks.
    void note(const char* name, std::vector<double>&& args, std::string&& text);
    void note_swap() { ++m_swaps; }

private:
    OGL_gl_table m_saved;
    OGL_gl_recorder* m_previous;
    std::vector<OGL_gl_call> m_calls;
    std::size_t m_draw_calls = 0;
    std::size_t m_total = 0;
    std::size_t m_swaps = 0;
    bool m_keep = true;
};

// Tells the recording recorder, if one stands, that the frame end swapped buffers.
void OGL_gl_recorder_note_swap();
