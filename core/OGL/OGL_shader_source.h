#pragma once
// How the text a driver compiles is put together for one stage of one shader variant: version
// line and stage defines, platform prefix, variant prefix, and the resource text with its
// includes expanded and the uniform-block declarations inserted. Also the failure diagnostics.
#include "core/OGL/OGL_gl.h"

#include <string>
#include <string_view>
#include <vector>

struct OGL_ubo_field;

struct OGL_uniform_block {
    const char* name = nullptr;
    int binding_point = 0;
    int declare = 0;
    const std::vector<OGL_ubo_field>* fields = nullptr;
};

// Where include directives and stage files are read from: the embedded resources unless a test
// installs its own. False when there is no such resource.
using OGL_shader_resource_fn = bool (*)(const std::string& name, std::string& text);
OGL_shader_resource_fn OGL_set_shader_resource_source(OGL_shader_resource_fn source);
bool OGL_read_shader_resource(const std::string& name, std::string& text);

std::string OGL_platform_prefix();
// The version line for the capabilities' GLSL version, then the stage defines.
std::string OGL_stage_header(bool vertex_stage);
void OGL_shader_expand_includes(std::string_view text, std::string& out, const std::string& block_declarations,
                                int depth_budget);
std::string OGL_ubo_block_declaration(const OGL_uniform_block& block);
std::string OGL_get_shader_source(GLuint shader);
void OGL_print_shader_log(const std::string& title, const std::string& prefix, GLuint shader);
void OGL_print_program_log(const std::string& title, const std::string& prefix, GLuint program);
