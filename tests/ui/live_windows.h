#pragma once
// A suite of tests in a real display: the window manager starts once for the suite with the
// main window alone, and every test begins with that window and no other.
#include "core/OGL/OGL_gl.h"
#include "core/types/UTL_options.h"
#include "core/ui/wmgr_windows.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class live_windows_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_command_line.clear();
        s_log = std::make_unique<talvor_test::log_capture>();
        s_up = wmgr_init(1);
    }
    static void TearDownTestSuite()
    {
        // The video layer stays up: closing the display unloads the driver under the leak checker.
        wmgr_init(0);
        s_log.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_up) << "no display: run under xvfb-run";
        ASSERT_EQ(wmgr_count_windows(), 1);
    }

    static inline bool s_up = false;
    static inline std::unique_ptr<talvor_test::log_capture> s_log;
};

// A 4 x 2 texture made in the current context, to look for from another one.
inline GLuint live_make_probe_texture()
{
    GLuint texture = 0;
    g_gl.glGenTextures(1, &texture);
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texels[4 * 2 * 4] = {};
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The width and height of a texture as the current context sees it (0 when it cannot).
inline std::pair<GLint, GLint> live_texture_size(GLuint texture)
{
    GLint width = 0, height = 0;
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    return {width, height};
}

// While it lives, notes the context current at every deletion of GL buffers.
class live_buffer_delete_recorder {
public:
    live_buffer_delete_recorder()
    {
        s_contexts.clear();
        s_real = g_gl.glDeleteBuffers;
        g_gl.glDeleteBuffers = &record;
    }
    ~live_buffer_delete_recorder() { g_gl.glDeleteBuffers = s_real; }
    live_buffer_delete_recorder(const live_buffer_delete_recorder&) = delete;
    live_buffer_delete_recorder& operator=(const live_buffer_delete_recorder&) = delete;
    const std::vector<void*>& contexts() const { return s_contexts; }

private:
    static void record(GLsizei n, const GLuint* names)
    {
        s_contexts.push_back(SDL_GL_GetCurrentContext());
        s_real(n, names);
    }
    static inline std::vector<void*> s_contexts;
    static inline decltype(g_gl.glDeleteBuffers) s_real = nullptr;
};
