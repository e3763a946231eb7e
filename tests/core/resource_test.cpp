#include "core/files/UTL_resource.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(resource, lookup_ignores_case_and_prefix)
{
    for (const char* name : {"RESOURCE:French.txt", "resource:FRENCH.TXT", "french.txt"}) {
        UTL_resource_data r = UTL_find_resource(name);
        ASSERT_TRUE(r) << name;
        EXPECT_GT(r.size, 0u);
        EXPECT_EQ(r.data[r.size], '\0') << "text resources are zero-terminated";
    }
    EXPECT_FALSE(UTL_find_resource("RESOURCE:nothing.here"));
    EXPECT_TRUE(UTL_is_resource_path("Resource:x"));
    EXPECT_FALSE(UTL_is_resource_path("/home/x"));
}
