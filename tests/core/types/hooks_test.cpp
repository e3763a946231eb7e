/*
 * Tests three small helpers: splitting seconds into clock parts, the default alert reporter, and
 * the platform text built from a kernel release string.
 */
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_runtime.h"

#include <gtest/gtest.h>

TEST(hooks, seconds_split_into_hours_minutes_seconds)
{
    struct case_t {
        double seconds;
        float h, m, s;
    };
    for (const case_t c :
         {case_t{3725.5, 1, 2, 5.5f}, case_t{59.25, 0, 0, 59.25f}, case_t{7200, 2, 0, 0}, case_t{0, 0, 0, 0}}) {
        // Starting at -1 exposes an output the call leaves unwritten, even where 0 is expected.
        float h = -1, m = -1, s = -1;
        UTL_seconds_to_hms(c.seconds, h, m, s);
        EXPECT_EQ(h, c.h) << c.seconds;
        EXPECT_EQ(m, c.m) << c.seconds;
        EXPECT_FLOAT_EQ(s, c.s) << c.seconds;
    }
}

TEST(hooks, default_reporter_returns_for_errors_and_ends_the_process_for_fatal_kinds)
{
    // Drops any reporter installed earlier, so the alerts below reach the default one.
    UTL_reset_hooks();
    testing::internal::CaptureStderr();
    MACIBM_alert("first", "", "third", "", 1, __FILE__, __LINE__);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\n\nthird\n\n");
    // Kind 4 ends the process with code 1, so the call runs in a child process. Kind 1 above
    // simply returned.
    EXPECT_EXIT(MACIBM_alert("fatal", "", "", "", 4, __FILE__, __LINE__), testing::ExitedWithCode(1), "fatal");
    EXPECT_EXIT(rel_assert(1 + 1 == 3), testing::ExitedWithCode(1), "1 \\+ 1 == 3");
}

TEST(hooks, platform_text_from_the_kernel_release)
{
    // This system is named as Linux: "IBM" would tell servers and usage data it is Windows.
    EXPECT_EQ(UTL_runtime_platform_text("6.18.2-1-amd64"), "LIN6.18_64_64bit");
    EXPECT_EQ(UTL_runtime_platform_text("6.1.0-13-amd64"), "LIN6.1_64_64bit");
    // A missing minor number reads as 0, and a null release as 0.0.
    EXPECT_EQ(UTL_runtime_platform_text("5"), "LIN5.0_64_64bit");
    EXPECT_EQ(UTL_runtime_platform_text(nullptr), "LIN0.0_64_64bit");
    UTL_runtime_build_platform_text();
    EXPECT_EQ(g_runtime_info.m_platform.rfind("LIN", 0), 0u);
    EXPECT_EQ(g_runtime_info.m_language.load(), -1);
}
