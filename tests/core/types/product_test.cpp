/*
 * Pins the product's names, versions and folders, and checks by address that two calls of
 * sim_product_info::get() return one object. A changed product value needs the same change here.
 */
#include "core/types/UTL_product.h"

#include <gtest/gtest.h>

TEST(product, one_object_with_the_product_values)
{
    sim_product_info& p = sim_product_info::get();
    EXPECT_EQ(&p, &sim_product_info::get());
    EXPECT_EQ(p.m_name, "Talvor");
    EXPECT_EQ(p.m_version_number, 112101);
    EXPECT_EQ(p.m_long_version, "Talvor 11.21r2");
    EXPECT_EQ(p.m_short_version, "Talvor 11.21");
    EXPECT_EQ(p.m_root_folder, "");
    EXPECT_EQ(p.m_preferences_folder, "Output/preferences/");
    EXPECT_EQ(p.m_texture_folder, "RESOURCE:");
    EXPECT_STREQ(sim_product_info::installer_name(), "Talvor Installer 4.12r1");
}
