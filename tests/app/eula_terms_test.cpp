// The words of the licence page: numbered as the page lays them out, and the product's own points
// translated into every language.
#include "app/Installer-f/screens/INS_eula_terms.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Checks the licence page's fixed English text against the order it must have, then checks that
// the product's own points and the supplier heading come out different in the languages after
// index 0. The first test only reads the text. The second switches the loaded language, so it ends
// by going back to English.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(eula_terms, the_supplier_terms_run_in_order_and_name_the_supplier)
{
    const INS_navdata_terms& terms = INS_navdata_terms_text();
    EXPECT_STREQ(terms.acknowledgements_heading, "1. ACKNOWLEDGEMENTS");
    ASSERT_EQ(terms.lettered.size(), 6u);
    // The letter comes from the index: item 0 must begin with "a. " and item 5 with "f. ".
    for (std::size_t i = 0; i < terms.lettered.size(); ++i)
        EXPECT_TRUE(starts_with(terms.lettered[i], std::string(1, char('a' + i)) + ". ")) << terms.lettered[i];
    ASSERT_EQ(terms.numbered.size(), 14u);
    // Section 1 is the separate heading above, so index 0 must begin with "2. " and index 13 with
    // "15. ".
    for (std::size_t i = 0; i < terms.numbered.size(); ++i)
        EXPECT_TRUE(starts_with(terms.numbered[i], std::to_string(i + 2) + ". ")) << terms.numbered[i];
    // The definition of the supplier's name covers the three sections before it.
    EXPECT_NE(std::string(terms.numbered[7]).find("sections 6 to 8"), std::string::npos);
    // The cast matters: islower is undefined for a negative char.
    for (const char* c = terms.opening; *c; ++c) EXPECT_FALSE(std::islower(static_cast<unsigned char>(*c)));
    EXPECT_NE(std::string(terms.opening).find("CORVALE AERONAUTICAL DATA"), std::string::npos);
    EXPECT_NE(std::string(INS_navdata_terms_heading).find(INS_navdata_supplier), std::string::npos);
    EXPECT_STREQ(terms.closing, "Read, understood and agreed to.");
}

TEST(eula_terms, the_products_points_and_the_heading_are_translated_everywhere)
{
    ASSERT_EQ(INS_eula_points().size(), 3u);
    std::vector<std::string> texts(INS_eula_points().begin(), INS_eula_points().end());
    texts.push_back(INS_navdata_terms_heading);
    for (int index = 1; index < TRN_language_count; ++index) {
        TRN_load_language(index);
        for (const std::string& english : texts) EXPECT_NE(TRN_translate(english), english) << TRN_language_code(index);
    }
    TRN_use_english();
}

}  // namespace
