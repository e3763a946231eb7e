// Every byte of a file past 2 GiB through the checksum stages, against an independent MD5.
#include "tests/installer/checksum_large_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using talvor_test::checksum_large_file;
using talvor_test::checksum_pipeline;

// The whole 2.5 GiB file through both stages. Its own binary with the label "large": CI runs it
// in a Release build of its own, where it is fast, and leaves it out of the sanitizer runs.
TEST_F(checksum_large_file, whole_file_through_the_stages)
{
    // Reference from an independent MD5, fed the same bytes a block at a time.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = 0; at < k_size; at += block.size()) {
        std::fill(block.begin(), block.end(), '\0');
        for (std::uint64_t mark_at : {k_2g - 3, k_size - 10})
            for (std::size_t i = 0; i < k_mark.size(); ++i)
                if (mark_at + i >= at && mark_at + i < at + block.size()) block[mark_at + i - at] = k_mark[i];
        EVP_DigestUpdate(ctx.get(), block.data(), block.size());
    }
    unsigned char digest[16];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    char want[33];
    for (int i = 0; i < 16; ++i) std::snprintf(want + 2 * i, 3, "%02x", digest[i]);

    const std::size_t index = inst.add("Global Scenery/huge.dsf", want);
    checksum_pipeline pipe;
    const auto results = pipe.run(inst.state(), {{static_cast<std::int32_t>(index), 0}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].error.empty());
    EXPECT_EQ(inst.record(index).m_present_checksum, want);
    EXPECT_EQ(inst.record(index).m_up_to_date, 1);
}

}  // namespace
