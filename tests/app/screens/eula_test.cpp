// The licence page: its words (numbered as the page lays them out, the product's own points
// translated everywhere), the "I agree" box bound to the step's flag, and the usage-data box,
// which becomes the opt-in only on Continue: sessions are counted at a stand-in collector.
#include "app/Installer-f/screens/INS_eula_terms.h"
#include "app/Installer-f/screens/ins_ui_eula.h"
#include "app/Installer-f/steps/see_eula.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "app/Installer-f/wizard/ins_step_driver.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/analytics/analytics_fixture.h"
#include "tests/app/screens/screen_search.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace talvor_test;

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(eula_terms, the_supplier_terms_run_in_order_and_name_the_supplier)
{
    const INS_navdata_terms& terms = INS_navdata_terms_text();
    EXPECT_STREQ(terms.acknowledgements_heading, "1. ACKNOWLEDGEMENTS");
    ASSERT_EQ(terms.lettered.size(), 6u);
    for (std::size_t i = 0; i < terms.lettered.size(); ++i)
        EXPECT_TRUE(starts_with(terms.lettered[i], std::string(1, char('a' + i)) + ". ")) << terms.lettered[i];
    ASSERT_EQ(terms.numbered.size(), 14u);
    for (std::size_t i = 0; i < terms.numbered.size(); ++i)
        EXPECT_TRUE(starts_with(terms.numbered[i], std::to_string(i + 2) + ". ")) << terms.numbered[i];
    // The definition of the supplier's name covers the three sections before it.
    EXPECT_NE(std::string(terms.numbered[7]).find("sections 6 to 8"), std::string::npos);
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

// The screen over a running recorder that posts to the stand-in collector.
class eula_screen : public analytics_fixture {
protected:
    void SetUp() override
    {
        analytics_fixture::SetUp();
        GUI_reset_state();
        GUI_set_env(&m_gui_env);
        INS_analytics_start_up(m_store.get());
    }
    void TearDown() override
    {
        GUI_set_env(nullptr);
        GUI_reset_state();
        analytics_fixture::TearDown();
    }
    std::unique_ptr<ins_ui_eula> screen()
    {
        return std::make_unique<ins_ui_eula>(&m_agreed, &m_send_usage,
                                             [this](const std::string& url) { m_opened.push_back(url); });
    }
    // Every hit sent, then the number of sessions the collector saw.
    std::size_t sessions()
    {
        EXPECT_TRUE(pump_until([] { return idle(*INS_analytics_recorder()); }));
        pump_for(50);
        const auto hits = m_collector.hits();
        std::size_t n = 0;
        for (std::size_t i = m_counted_from; i < hits.size(); ++i)
            n += hits[i].request.body.find("ea=Start_Session") != std::string::npos;
        EXPECT_EQ(n, hits.size() - m_counted_from) << "only session starts are expected";
        return n;
    }

    std::unique_ptr<sim_prefs> m_store = load_store();
    gui_test::fake_env m_gui_env;
    bool m_agreed = false;
    bool m_send_usage = true;
    std::size_t m_counted_from = 0;  // hits before this index belong to an earlier case
    std::vector<std::string> m_opened;
};

// A plain page before or after the agreement, with Back and Continue.
class plain_page : public wizard_func {
public:
    explicit plain_page(wizard_collection* owner) : wizard_func(owner, "Plain", "Plain") {}
    wizard_target go(wizard_page& page) override
    {
        page.back_step = previous();
        page.next_step = next();
        return this;
    }
};

// The agreement step between two plain pages, driven as the main window drives it: the page is
// shown, the user sets the boxes, then presses Back or Continue.
struct eula_wizard {
    INS_state state;
    wizard_collection wizard{state, nullptr};
    plain_page* before = wizard.add_step(std::make_unique<plain_page>(&wizard));
    see_eula* eula = wizard.add_step(std::make_unique<see_eula>(&wizard));
    plain_page* after = wizard.add_step(std::make_unique<plain_page>(&wizard));
    ins_step_driver driver{eula, {[] {}, nullptr, [this](wizard_func* step) { moved_to(step); }}};
    std::unique_ptr<gui_widget_controller> page;

    eula_wizard()
    {
        driver.start();
        moved_to(eula);
        eula->accepted() = true;
        driver.per_frame();
    }
    // The window swaps its body screen as the driver moves.
    void moved_to(wizard_func* step) { page = step->create_ui(); }
    void set_usage_box(float value) { page->set_value(ins_ui_eula::k_opt_in, value); }
    float usage_box() { return page->get_value(ins_ui_eula::k_opt_in); }
    void press(void (ins_step_driver::*button)())
    {
        (driver.*button)();
        driver.per_frame();
    }
};

TEST_F(eula_screen, the_usage_box_sends_nothing_and_continue_makes_it_the_opt_in)
{
    struct box_case {
        std::vector<float> values;  // what the box is set to on the page, in order
        bool on;                    // the opt-in after Continue (one session when on)
    };
    const std::vector<box_case> cases = {
        {{}, true},                          // the box starts ticked
        {{0.0f}, false},   {{0.5f}, true},   // a half rounds away from zero
        {{-0.4f}, false},  {{1, 0}, false},  // the last state counts
        {{1, 0, 1}, true},                   // one session however often the box went on
        {{-1.0f}, true},                     // any whole value but 0 is on
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        INS_analytics_set_opt_in(false);
        m_counted_from = m_collector.hits().size();
        eula_wizard w;
        EXPECT_EQ(w.usage_box(), 1.0f) << "shown ticked";
        for (float v : c.values) w.set_usage_box(v);
        EXPECT_EQ(w.usage_box(), c.on ? 1.0f : 0.0f);
        EXPECT_EQ(g_send_analytics, 0) << "the page alone changes nothing";
        EXPECT_EQ(sessions(), 0u) << "nothing before Continue";
        w.press(&ins_step_driver::press_next);
        EXPECT_EQ(w.driver.current(), w.after);
        EXPECT_EQ(g_send_analytics, c.on ? 1 : 0);
        EXPECT_EQ(sessions(), c.on ? 1u : 0u);
    }
}

TEST_F(eula_screen, back_and_cancel_send_nothing_and_the_page_shown_again_keeps_the_users_choice)
{
    {
        // Cancel leaves the wizard for good: nothing is sent on the way out.
        eula_wizard cancelled;
        cancelled.press(&ins_step_driver::press_cancel);
        EXPECT_EQ(g_send_analytics, 0);
        EXPECT_EQ(sessions(), 0u);
    }
    eula_wizard w;
    w.press(&ins_step_driver::press_back);
    ASSERT_EQ(w.driver.current(), w.before);
    w.press(&ins_step_driver::press_next);  // Continue on the page before is no opt-in
    ASSERT_EQ(w.driver.current(), w.eula);
    EXPECT_EQ(g_send_analytics, 0);
    EXPECT_EQ(sessions(), 0u);

    // Continue with the box ticked: one session; cleared on a later visit, Continue turns it off,
    // and the page keeps showing it cleared.
    w.press(&ins_step_driver::press_next);
    ASSERT_EQ(w.driver.current(), w.after);
    EXPECT_EQ(sessions(), 1u);
    w.press(&ins_step_driver::press_back);
    ASSERT_EQ(w.driver.current(), w.eula);
    EXPECT_EQ(w.usage_box(), 1.0f);
    w.set_usage_box(0);
    w.press(&ins_step_driver::press_next);
    EXPECT_EQ(g_send_analytics, 0);
    w.press(&ins_step_driver::press_back);
    EXPECT_EQ(w.usage_box(), 0.0f) << "the user's choice holds";
    w.press(&ins_step_driver::press_next);
    EXPECT_EQ(g_send_analytics, 0);
    EXPECT_EQ(sessions(), 1u);
}

TEST_F(eula_screen, the_agree_box_writes_the_steps_flag_and_learn_more_opens_the_usage_page)
{
    auto s = screen();
    EXPECT_EQ(s->get_debug_name(), "WC:EULA WC");
    gui_basic_button* agree = find_button(s->root_widget(), "I agree to the terms of the EULA");
    ASSERT_NE(agree, nullptr);
    agree->activate();
    EXPECT_TRUE(m_agreed);
    agree->activate();
    EXPECT_FALSE(m_agreed);
    EXPECT_EQ(sessions(), 0u);  // the agreement itself is no opt-in

    gui_basic_button* learn = find_button(s->root_widget(), "Learn More");
    ASSERT_NE(learn, nullptr);
    learn->activate();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_TRUE(starts_with(m_opened[0], "http://")) << m_opened[0];
    EXPECT_EQ(m_opened[0], ins_ui_eula::about_analytics_url());
    EXPECT_NE(m_opened[0].find("/_lookup_11_/installer_about_analytics.html"), std::string::npos);
}

TEST_F(eula_screen, the_usage_box_and_learn_more_answer_only_their_own_ids)
{
    auto s = screen();
    gui_test::unknown_id_record record;
    constexpr std::int32_t k_other = 7;  // a widget the page does not know
    s->set_value(ins_ui_eula::k_learn_more, 0);
    s->set_value(k_other, 0);
    EXPECT_TRUE(m_send_usage) << "a value for another widget leaves the usage box as it was";
    s->execute(ins_ui_eula::k_opt_in);
    s->execute(k_other);
    EXPECT_TRUE(m_opened.empty()) << "only Learn More opens the page";
    EXPECT_EQ(record.reports, (std::vector<std::string>{"set_value 1", "set_value 7", "execute 0", "execute 7"}));
    s->execute(ins_ui_eula::k_learn_more);
    EXPECT_EQ(m_opened.size(), 1u);
}

}  // namespace
