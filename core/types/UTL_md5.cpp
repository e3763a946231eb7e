/*
 * Computes MD5 digests over bytes that may arrive in pieces of any length. A context goes through
 * UTL_md5_init, the update calls and UTL_md5_final, in that order; its digest is set by the last
 * step. Both update calls end in add_bytes, which keeps an unfinished block in the context and
 * passes whole 64-byte blocks to md5_blocks. Finishing pads through the same path, so the bit
 * count and the block buffer must stay in step.
 */
#include "core/types/UTL_md5.h"

#include <bit>
#include <cstring>

// UTL_md5_final relies on this too: it copies the length words and the state out as they lie in
// memory.
static_assert(std::endian::native == std::endian::little, "the block reader loads little-endian words directly");

namespace {
// The copy lets p have any alignment, as it does when blocks are read straight from a caller's
// bytes.
inline std::uint32_t load_le(const unsigned char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// s must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The round functions in forms with short dependency chains on b, the newest word. In G the two
// terms never share a bit, so they can be added separately, one of them before b is known.
#define MD5_F(a, b, c, d, x, s, k)  \
    a += (x) + (k);                 \
    a += (d) ^ ((b) & ((c) ^ (d))); \
    a = rotl(a, s) + (b)
// Each of these macros expands to several statements, so it must not be the body of an unbraced if
// or loop.
#define MD5_G(a, b, c, d, x, s, k) \
    a += (x) + (k);                \
    a += (c) & ~(d);               \
    a += (b) & (d);                \
    a = rotl(a, s) + (b)
#define MD5_H(a, b, c, d, x, s, k) \
    a += (x) + (k);                \
    a += (b) ^ (c) ^ (d);          \
    a = rotl(a, s) + (b)
#define MD5_I(a, b, c, d, x, s, k) \
    a += (x) + (k);                \
    a += (c) ^ ((b) | ~(d));       \
    a = rotl(a, s) + (b)

// Hashes whole 64-byte blocks, keeping the state in registers from block to block.
void md5_blocks(std::uint32_t state[4], const unsigned char* p, std::size_t blocks)
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // With no blocks the loop is skipped and the state is stored back unchanged; add_bytes relies
    // on this for short input.
    for (; blocks > 0; --blocks, p += 64) {
        const std::uint32_t x0 = load_le(p), x1 = load_le(p + 4), x2 = load_le(p + 8), x3 = load_le(p + 12);
        const std::uint32_t x4 = load_le(p + 16), x5 = load_le(p + 20), x6 = load_le(p + 24), x7 = load_le(p + 28);
        const std::uint32_t x8 = load_le(p + 32), x9 = load_le(p + 36), x10 = load_le(p + 40), x11 = load_le(p + 44);
        const std::uint32_t x12 = load_le(p + 48), x13 = load_le(p + 52), x14 = load_le(p + 56), x15 = load_le(p + 60);
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        // The names rotate from call to call instead of the values: the word just computed is b of
        // the next step, and after four steps each name is back in its place. Swapping two lines
        // breaks that chain.
        MD5_F(a, b, c, d, x0, 7, 0xd76aa478u);
        MD5_F(d, a, b, c, x1, 12, 0xe8c7b756u);
        MD5_F(c, d, a, b, x2, 17, 0x242070dbu);
        MD5_F(b, c, d, a, x3, 22, 0xc1bdceeeu);
        MD5_F(a, b, c, d, x4, 7, 0xf57c0fafu);
        MD5_F(d, a, b, c, x5, 12, 0x4787c62au);
        MD5_F(c, d, a, b, x6, 17, 0xa8304613u);
        MD5_F(b, c, d, a, x7, 22, 0xfd469501u);
        MD5_F(a, b, c, d, x8, 7, 0x698098d8u);
        MD5_F(d, a, b, c, x9, 12, 0x8b44f7afu);
        MD5_F(c, d, a, b, x10, 17, 0xffff5bb1u);
        MD5_F(b, c, d, a, x11, 22, 0x895cd7beu);
        MD5_F(a, b, c, d, x12, 7, 0x6b901122u);
        MD5_F(d, a, b, c, x13, 12, 0xfd987193u);
        MD5_F(c, d, a, b, x14, 17, 0xa679438eu);
        MD5_F(b, c, d, a, x15, 22, 0x49b40821u);

        // Starts at x1 and steps by 5 modulo 16, so x15 is followed by x4.
        MD5_G(a, b, c, d, x1, 5, 0xf61e2562u);
        MD5_G(d, a, b, c, x6, 9, 0xc040b340u);
        MD5_G(c, d, a, b, x11, 14, 0x265e5a51u);
        MD5_G(b, c, d, a, x0, 20, 0xe9b6c7aau);
        MD5_G(a, b, c, d, x5, 5, 0xd62f105du);
        MD5_G(d, a, b, c, x10, 9, 0x02441453u);
        MD5_G(c, d, a, b, x15, 14, 0xd8a1e681u);
        MD5_G(b, c, d, a, x4, 20, 0xe7d3fbc8u);
        MD5_G(a, b, c, d, x9, 5, 0x21e1cde6u);
        MD5_G(d, a, b, c, x14, 9, 0xc33707d6u);
        MD5_G(c, d, a, b, x3, 14, 0xf4d50d87u);
        MD5_G(b, c, d, a, x8, 20, 0x455a14edu);
        MD5_G(a, b, c, d, x13, 5, 0xa9e3e905u);
        MD5_G(d, a, b, c, x2, 9, 0xfcefa3f8u);
        MD5_G(c, d, a, b, x7, 14, 0x676f02d9u);
        MD5_G(b, c, d, a, x12, 20, 0x8d2a4c8au);

        // Starts at x5 and steps by 3 modulo 16, so x14 is followed by x1.
        MD5_H(a, b, c, d, x5, 4, 0xfffa3942u);
        MD5_H(d, a, b, c, x8, 11, 0x8771f681u);
        MD5_H(c, d, a, b, x11, 16, 0x6d9d6122u);
        MD5_H(b, c, d, a, x14, 23, 0xfde5380cu);
        MD5_H(a, b, c, d, x1, 4, 0xa4beea44u);
        MD5_H(d, a, b, c, x4, 11, 0x4bdecfa9u);
        MD5_H(c, d, a, b, x7, 16, 0xf6bb4b60u);
        MD5_H(b, c, d, a, x10, 23, 0xbebfbc70u);
        MD5_H(a, b, c, d, x13, 4, 0x289b7ec6u);
        MD5_H(d, a, b, c, x0, 11, 0xeaa127fau);
        MD5_H(c, d, a, b, x3, 16, 0xd4ef3085u);
        MD5_H(b, c, d, a, x6, 23, 0x04881d05u);
        MD5_H(a, b, c, d, x9, 4, 0xd9d4d039u);
        MD5_H(d, a, b, c, x12, 11, 0xe6db99e5u);
        MD5_H(c, d, a, b, x15, 16, 0x1fa27cf8u);
        MD5_H(b, c, d, a, x2, 23, 0xc4ac5665u);

        // Starts at x0 and steps by 7 modulo 16, so x14 is followed by x5.
        MD5_I(a, b, c, d, x0, 6, 0xf4292244u);
        MD5_I(d, a, b, c, x7, 10, 0x432aff97u);
        MD5_I(c, d, a, b, x14, 15, 0xab9423a7u);
        MD5_I(b, c, d, a, x5, 21, 0xfc93a039u);
        MD5_I(a, b, c, d, x12, 6, 0x655b59c3u);
        MD5_I(d, a, b, c, x3, 10, 0x8f0ccc92u);
        MD5_I(c, d, a, b, x10, 15, 0xffeff47du);
        MD5_I(b, c, d, a, x1, 21, 0x85845dd1u);
        MD5_I(a, b, c, d, x8, 6, 0x6fa87e4fu);
        MD5_I(d, a, b, c, x15, 10, 0xfe2ce6e0u);
        MD5_I(c, d, a, b, x6, 15, 0xa3014314u);
        MD5_I(b, c, d, a, x13, 21, 0x4e0811a1u);
        MD5_I(a, b, c, d, x4, 6, 0xf7537e82u);
        MD5_I(d, a, b, c, x11, 10, 0xbd3af235u);
        MD5_I(c, d, a, b, x2, 15, 0x2ad7d2bbu);
        MD5_I(b, c, d, a, x9, 21, 0xeb86d391u);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void add_bytes(UTL_md5_context* ctx, const unsigned char* p, std::size_t n)
{
    // Also keeps a null pointer with length 0 away from memcpy and leaves the context untouched.
    if (n == 0) return;
    // Bytes waiting in the buffer, taken before the count moves on: after 70 bytes the count is
    // 560 bits, 560 >> 3 is 70, and 70 & 63 is 6. The low word is enough for this.
    std::size_t index = (ctx->bit_count[0] >> 3) & 63;
    // Added in 64 bits so that a carry out of the low word reaches the high one.
    const std::uint64_t bits = ((std::uint64_t{ctx->bit_count[1]} << 32) | ctx->bit_count[0]) + std::uint64_t{n} * 8;
    ctx->bit_count[0] = static_cast<std::uint32_t>(bits);
    ctx->bit_count[1] = static_cast<std::uint32_t>(bits >> 32);

    if (index > 0) {
        // With 60 bytes waiting and 10 arriving, take is 4: the block is completed and hashed, and
        // the other 6 bytes become the new tail.
        const std::size_t take = n < 64 - index ? n : 64 - index;
        std::memcpy(ctx->buffer + index, p, take);
        p += take;
        n -= take;
        index += take;
        if (index < 64) return;
        md5_blocks(ctx->state, ctx->buffer, 1);
    }
    // Whole blocks straight from the caller's bytes; only a tail goes through the block buffer.
    md5_blocks(ctx->state, p, n / 64);
    // The buffer is empty at this point, so the tail goes to its start. For n = 150 two blocks
    // were hashed, the offset is 128 and 22 bytes are kept.
    std::memcpy(ctx->buffer, p + (n & ~std::size_t{63}), n & 63);
}
}  // namespace

void UTL_md5_init(UTL_md5_context* ctx)
{
    // The buffer needs no clearing, because only bytes below the index derived from this count are
    // used.
    ctx->bit_count[0] = ctx->bit_count[1] = 0;
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x10325476u;
}

void UTL_md5_update_short(UTL_md5_context* ctx, const void* bytes, std::uint16_t length)
{
    add_bytes(ctx, static_cast<const unsigned char*>(bytes), length);
}

void UTL_md5_update(UTL_md5_context* ctx, const void* bytes, std::size_t length)
{
    add_bytes(ctx, static_cast<const unsigned char*>(bytes), length);
}

void UTL_md5_transform(std::uint32_t state[4], const std::uint32_t block[16])
{
    md5_blocks(state, reinterpret_cast<const unsigned char*>(block), 1);
}

void UTL_md5_final(UTL_md5_context* ctx)
{
    static const unsigned char k_padding[64] = {0x80};
    // Read before the padding is added, since that update raises bit_count and the digest must
    // cover the message length alone.
    const std::uint32_t low = ctx->bit_count[0], high = ctx->bit_count[1];
    const std::size_t index = (low >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. At index 3 that takes 53 bytes; at
    // index 60 it takes 60, which completes one block and puts 56 bytes in the next. At least one
    // byte is added, and at most 64 (index 56), the size of k_padding.
    UTL_md5_update_short(ctx, k_padding, static_cast<std::uint16_t>(index < 56 ? 56 - index : 120 - index));
    std::uint32_t block[16];
    std::memcpy(block, ctx->buffer, 56);
    block[14] = low;
    block[15] = high;
    UTL_md5_transform(ctx->state, block);
    // The state now includes padding and length, so the context needs UTL_md5_init before it
    // hashes anything else.
    std::memcpy(ctx->digest, ctx->state, 16);
}

std::string UTL_md5_digest_hex(const unsigned char digest[16])
{
    static const char k_hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // High half first: the byte 0x3c becomes "3c".
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    return out;
}

std::string UTL_md5_hex_string(const std::string& text)
{
    UTL_md5_context ctx;
    UTL_md5_init(&ctx);
    UTL_md5_update(&ctx, text.data(), text.size());
    UTL_md5_final(&ctx);
    return UTL_md5_digest_hex(ctx.digest);
}
