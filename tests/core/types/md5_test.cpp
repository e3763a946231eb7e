/*
 * Checks MD5 against known digests and makes sure that the way input is split does not matter. The
 * helper feeds a text through init, updates and final, choosing the short or the long update by
 * piece size, and its result is compared with the one-call hex function. A last test sets the bit
 * counter by hand to reach its carry without hashing half a gigabyte.
 */
#include "core/types/UTL_md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string digest_in_pieces(const std::string& text, std::size_t piece)
{
    UTL_md5_context ctx;
    UTL_md5_init(&ctx);
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        // The short update takes a 16-bit length, so 65535 still goes there and 70000 does not.
        // With 200000 bytes in pieces of 70000, the final 60000 switch to the short one.
        if (n <= 0xFFFF) UTL_md5_update_short(&ctx, text.data() + at, static_cast<std::uint16_t>(n));
        else UTL_md5_update(&ctx, text.data() + at, n);
    }
    UTL_md5_final(&ctx);
    return UTL_md5_digest_hex(ctx.digest);
}
}  // namespace

TEST(md5, reference_vectors)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(200000, 'a'), "561b1994f6baacd6e5eaf4baaa12849f"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(UTL_md5_hex_string(text), digest) << text.size();
}

TEST(md5, pieces_give_the_same_digest)
{
    // Lengths around the padding boundaries (55, 56, 63, 64) and longer than one short update.
    std::string text;
    // The shifted term changes the pattern every 256 bytes, so blocks that are swapped or hashed
    // twice do not look alike.
    for (int i = 0; i < 200000; ++i) text += static_cast<char>(i * 7 + (i >> 8));
    // Padding needs one marker byte and eight length bytes: 55 + 9 fills one 64-byte block, while
    // 56 needs another.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 1000u, 200000u}) {
        const std::string part = text.substr(0, length);
        const std::string whole = UTL_md5_hex_string(part);
        for (std::size_t piece : {1u, 63u, 64u, 65u, 65535u, 70000u})
            EXPECT_EQ(digest_in_pieces(part, piece), whole) << length << " in pieces of " << piece;
    }
    EXPECT_EQ(digest_in_pieces(std::string(200000, 'a'), 7), "561b1994f6baacd6e5eaf4baaa12849f");
}

TEST(md5, bit_count_carries_into_the_high_half)
{
    UTL_md5_context ctx;
    UTL_md5_init(&ctx);
    ctx.bit_count[0] = 0xFFFFFFF8u;  // one byte short of 2^32 bits, at a block boundary
    UTL_md5_update_short(&ctx, "ab", 2);
    // Two bytes add 16 bits: 0xFFFFFFF8 + 16 is 2^32 + 8, leaving 8 in the low half and 1 in the
    // high half.
    EXPECT_EQ(ctx.bit_count[0], 8u);
    EXPECT_EQ(ctx.bit_count[1], 1u);
}
