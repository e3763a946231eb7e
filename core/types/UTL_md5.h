#pragma once
// MD5 digests (RFC 1321), incremental.
#include <cstddef>
#include <cstdint>
#include <string>

struct UTL_md5_context {
    std::uint32_t bit_count[2];  // bits hashed so far: low, high
    std::uint32_t state[4];      // A, B, C, D
    unsigned char buffer[64];    // the unfinished block
    unsigned char digest[16];    // set by UTL_md5_final
};

void UTL_md5_init(UTL_md5_context* ctx);
void UTL_md5_update_short(UTL_md5_context* ctx, const void* bytes, std::uint16_t length);
void UTL_md5_update(UTL_md5_context* ctx, const void* bytes, std::size_t length);
void UTL_md5_final(UTL_md5_context* ctx);
// One 64-step block transform over sixteen little-endian words.
void UTL_md5_transform(std::uint32_t state[4], const std::uint32_t block[16]);

// The digest of a text as 32 lower-case hexadecimal characters.
std::string UTL_md5_hex_string(const std::string& text);
// The digest bytes of a context after UTL_md5_final, as 32 lower-case hexadecimal characters.
std::string UTL_md5_digest_hex(const unsigned char digest[16]);
