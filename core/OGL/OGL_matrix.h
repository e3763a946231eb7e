#pragma once
// 4x4 matrices (16 doubles, column-major: element 4 x column + row), the std140 size of a
// uniform-block field, and the coverage patterns of the anti-aliased line texture.
#include <cstdint>

void OGL_identity_matrix(double m[16]);
void OGL_ortho_matrix(double m[16], double left, double right, double bottom, double top, double near_z, double far_z);
// False (output untouched) when the matrix is singular.
bool OGL_invert_matrix(double out[16], const double in[16]);
// out = a x b.
void OGL_mat4_multiply(double out[16], const double a[16], const double b[16]);
// Inverse of a rotation plus translation (the upper 3x3 transposed).
void OGL_rigid_inverse(double out[16], const double m[16]);
void OGL_mat4_to_float(float out[16], const double m[16]);

// Field kinds: 1 float, 2 vec2, 3 vec3, 4 vec4, 5 int, 6 mat4.
int OGL_std140_size(int kind, int count);
int OGL_std140_alignment(int kind, int count);

using OGL_pattern_fn = std::uint8_t (*)(float x, float y, float w);
// Fills an n x n square of RGBA pixels (rows of `stride` pixels): white with the pattern as alpha.
void OGL_fill_pattern(std::uint32_t* image, int stride, int n, OGL_pattern_fn pattern);
std::uint8_t OGL_pattern_soft_disc(float x, float y, float w);
std::uint8_t OGL_pattern_square(float x, float y, float w);
