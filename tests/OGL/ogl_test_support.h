#pragma once
// A recorder in front of an empty GL table and a fresh context of the calling thread: the cached
// state logic runs without a driver and every GL call it makes is written down.
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ogl_test {

inline bool clear_gl()
{
    OGL_clear_gl_table();
    OGL_reset_caps(g_ogl_caps);
    return true;
}

class recorded_gl : public ::testing::Test {
protected:
    recorded_gl() { OGL_set_current_context(&ctx); }
    ~recorded_gl() override { OGL_set_current_context(nullptr); }

    // The calls with this name, as argument lists.
    std::vector<std::vector<double>> args_of(const char* name) const
    {
        std::vector<std::vector<double>> out;
        for (const OGL_gl_call& c : rec.calls())
            if (std::string(c.name) == name) out.push_back(c.args);
        return out;
    }

    bool m_cleared = clear_gl();
    OGL_gl_recorder rec;
    OGL_context ctx;
};

}  // namespace ogl_test
