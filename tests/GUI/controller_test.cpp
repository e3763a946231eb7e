/*
 * Checks how a controller notices changes and tells its listeners, how bindings turn variables
 * into values and texts, and how controllers are switched and nested. refresh_listeners compares
 * the current value or text with the last one recorded and sends a message on a difference;
 * GUI_update_frame reaches the same check for the bindings of the root controller. The root
 * controller is shared state, so tests that set it clear it before their local controllers go out
 * of scope. The order of calls matters: a variable changes, a refresh or poll follows, and then
 * the count is compared.
 */
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_frame.h"

#include <cmath>
#include <limits>

using namespace gui_test;

namespace {

class Controller : public gui_fixture {};

// Counts what it receives.
struct counter : UTL_listener {
    int count = 0;
    std::uint64_t last = 0;
    void receive(std::uint64_t message, std::uint64_t) override
    {
        ++count;
        last = message;
    }
};

TEST_F(Controller, control_listeners_report_each_change_once)
{
    probe_controller c("c");
    float value = 0.0f;
    c.value = [&](std::int32_t) { return value; };
    counter l;
    c.add_control_listener(4, &l, 11, 0);
    c.refresh_listeners();
    EXPECT_EQ(l.count, 0);  // 0.0 from the start is no change
    value = 2.0f;
    c.refresh_listeners();
    c.refresh_listeners();
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.last, 11u);
    // The controller's own write is not echoed, but the next refresh sees get_value again.
    c.set_value(4, 5.0f);
    value = 5.0f;
    c.refresh_listeners();
    EXPECT_EQ(l.count, 1);
    // NaN is unequal even to itself, so both refreshes count: 1 + 2 = 3.
    value = std::numeric_limits<float>::quiet_NaN();
    c.refresh_listeners();
    c.refresh_listeners();
    EXPECT_EQ(l.count, 3);  // a NaN is a change every time
}

TEST_F(Controller, the_plain_controller_reports_its_own_set_value_reverting_to_zero)
{
    gui_widget_controller c("plain");
    counter l;
    c.add_control_listener(1, &l, 0, 0);
    // The write records 3, but this controller's get_value gives 0 again, so the refresh finds a
    // difference and sends one message.
    c.set_value(1, 3.0f);
    c.refresh_listeners();
    EXPECT_EQ(l.count, 1);
}

TEST_F(Controller, text_listeners_and_gone_listeners)
{
    probe_controller c("c");
    std::string text;
    c.text = [&](std::int32_t) { return text; };
    counter l;
    c.add_text_listener(2, &l, 0, 0);
    c.refresh_listeners();
    EXPECT_EQ(l.count, 0);
    text = "hello";
    c.refresh_listeners();
    EXPECT_EQ(l.count, 1);
    {
        // Registered for the same id and destroyed at the end of the block, before the next
        // refresh.
        counter gone;
        c.add_text_listener(2, &gone, 0, 0);
    }
    text = "bye";
    c.refresh_listeners();  // the destroyed listener is dropped, the live one told
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(GUI_text_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(GUI_text_hash("a"), 0xaf63dc4c8601ec8cull);
}

TEST_F(Controller, bindings_are_polled_only_while_the_tree_is_visible)
{
    probe_controller c("c");
    auto* root = new probe("root", nullptr);
    c.set_root_widget(root);
    int variable = 1;
    auto* b = c.bind_int(&variable, 0, 10);
    counter l;
    b->add_control_listener(-1, &l, 0, 0);
    variable = 2;
    c.refresh_listeners();  // empty rectangle
    EXPECT_EQ(l.count, 0);
    root->layout({0, 0, 10, 10});
    // The tree now has a size but is too faint to count as visible, so the change to 2 stays
    // pending. It later merges with the change to 3 into a single message.
    root->set_alpha(0.001f);
    c.refresh_listeners();
    EXPECT_EQ(l.count, 0);
    variable = 3;
    root->set_alpha(1.0f);
    c.refresh_listeners();  // the accumulated difference, once
    c.refresh_listeners();
    EXPECT_EQ(l.count, 1);
}

TEST_F(Controller, a_bool_binding_reports_its_own_write_one_frame_later)
{
    probe_controller c("c");
    auto* root = new probe("root", nullptr);
    c.set_root_widget(root);
    GUI_set_root_controller(&c, 0);
    bool flag = false;
    auto* b = c.bind_bool(&flag);
    counter l;
    b->add_control_listener(-1, &l, 0, 0);
    GUI_update_frame({0, 0, 10, 10});
    EXPECT_EQ(l.count, 0);
    // The variable changes at once, but the write is not recorded as known, so the next frame's
    // poll reports it.
    b->set_value(-1, 1.0f);  // the checkbox writes
    EXPECT_TRUE(flag);
    EXPECT_EQ(l.count, 0);
    GUI_update_frame({0, 0, 10, 10});
    EXPECT_EQ(l.count, 1);
    GUI_update_frame({0, 0, 10, 10});
    EXPECT_EQ(l.count, 1);

    // An int binding records its own write and reports only outside ones.
    int n = 0;
    auto* ib = c.bind_int(&n, 0, 10);
    counter li;
    ib->add_control_listener(-1, &li, 0, 0);
    ib->set_value(-1, 4.0f);
    GUI_update_frame({0, 0, 10, 10});
    EXPECT_EQ(li.count, 0);
    n = 6;
    GUI_update_frame({0, 0, 10, 10});
    EXPECT_EQ(li.count, 1);
    GUI_set_root_controller(nullptr, 0);
}

struct set_value_case {
    float in;
    int stored;
};

TEST_F(Controller, binding_values_and_texts)
{
    gui_widget_controller c("c");
    int n = 5;
    auto* ib = c.bind_int(&n, 0, 10);
    // Rounding takes 2.5 to 3, and results outside 0 to 10 go to the nearer end. 1e30 fits no int,
    // so the limit has to apply before the conversion, which C++ leaves undefined for such values.
    for (const set_value_case& k : {set_value_case{2.5f, 3}, {-2.5f, 0}, {11.4f, 10}, {1e30f, 10}, {-1e30f, 0}}) {
        ib->set_value(-1, k.in);
        EXPECT_EQ(n, k.stored) << k.in;
    }
    // Text is read up to the first character that is no digit, so "7x" gives 7; digits beyond the
    // range of int end at the maximum, and text without a number gives 0.
    EXPECT_TRUE(ib->set_text(-1, "7x"));
    std::string t;
    ib->get_text(-1, t);
    EXPECT_EQ(t, "7");
    ib->set_text(-1, "99999999999999999999");
    EXPECT_EQ(n, 10);
    ib->set_text(-1, "none");
    EXPECT_EQ(n, 0);
    int inverted = 0;
    c.bind_int(&inverted, 5, 1)->set_value(-1, 3.0f);
    EXPECT_EQ(inverted, 5);  // the minimum wins

    bool flag = true;
    auto* bb = c.bind_bool(&flag);
    // The switch point is 0.5, which itself counts as true.
    for (const auto& [in, out] : {std::pair{0.4f, false}, {0.5f, true}, {-3.0f, false}, {7.0f, true}}) {
        bb->set_value(-1, in);
        EXPECT_EQ(flag, out) << in;
    }
    bb->get_text(-1, t);
    EXPECT_EQ(t, "True");
    EXPECT_FALSE(bb->set_text(-1, "False"));

    float ratio = 0.25f;
    auto* rb = c.bind_ratio(&ratio);
    // The variable holds a fraction and the binding speaks in percent: 0.25 reads as 25, "40"
    // stores 0.4, and 250 is limited to 100, stored as 1. NaN changes nothing.
    EXPECT_FLOAT_EQ(rb->get_value(-1), 25.0f);
    rb->get_text(-1, t);
    EXPECT_EQ(t, "25%");
    float lo = 0, hi = 0;
    rb->get_range(-1, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 100.0f);
    EXPECT_TRUE(rb->set_text(-1, "40"));
    EXPECT_FLOAT_EQ(ratio, 0.4f);
    rb->set_value(-1, 250.0f);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    EXPECT_FALSE(rb->set_text(-1, "nan"));
    rb->set_value(-1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(ratio, 1.0f);

    std::string name = "abc";
    // The flag keeps the variable in capitals. That holds for outside writes too: poll_changed
    // reports "xyz" and rewrites it to "XYZ".
    auto* sb = c.bind_string(&name, true);
    EXPECT_TRUE(sb->is_editable(-1));
    sb->set_text(-1, "abc");
    EXPECT_EQ(name, "ABC");
    EXPECT_FALSE(sb->poll_changed());
    name = "xyz";
    EXPECT_TRUE(sb->poll_changed());
    EXPECT_EQ(name, "XYZ");
    EXPECT_FALSE(c.bind_string(&name, false, [] { return false; })->is_editable(-1));
}

TEST_F(Controller, a_string_change_callback_sees_each_write_and_may_refuse_it)
{
    gui_widget_controller c("c");
    std::string path = "/opt/a";
    std::vector<std::string> heard;
    // Called before the text is stored; a result of false keeps the old path.
    auto* b = c.bind_string(&path, [&](const std::string& text) {
        heard.push_back(text);
        return text.find('\n') == std::string::npos;
    });
    EXPECT_TRUE(b->is_editable(-1));
    EXPECT_TRUE(b->set_text(-1, "/opt/b"));
    EXPECT_FALSE(b->set_text(-1, "bad\nname"));
    EXPECT_EQ(path, "/opt/b");  // the refused text never reached the variable
    EXPECT_EQ(heard, (std::vector<std::string>{"/opt/b", "bad\nname"}));
    EXPECT_FALSE(b->poll_changed());  // its own accepted write is not echoed
    path = "/opt/c";                  // an outside write is reported, not asked
    EXPECT_TRUE(b->poll_changed());
    EXPECT_EQ(heard.size(), 2u);
    // Without a callback the text is plain and editable.
    std::string plain = "abc";
    EXPECT_TRUE(c.bind_string(&plain)->set_text(-1, "xyz"));
    EXPECT_EQ(plain, "xyz");
}

TEST_F(Controller, root_switching_activates_parents_before_children)
{
    event_log log;
    probe_controller a("a", &log), b("b", &log);
    auto* b_child = new probe_controller("b_child", &log);
    b.set_root_widget(new probe("broot", nullptr));
    b.add_child(b_child, b.root_widget());
    GUI_set_root_controller(&a, 0);
    log.clear();
    GUI_set_root_controller(&b, 0);
    EXPECT_EQ(log, (event_log{"deactivate WC:a", "focus_lost WC:a", "activate WC:b", "activate WC:b_child"}));
    log.clear();
    // Flag 1 leaves out deactivating the old root, and flag 2 leaves out activating the new one;
    // the old root loses the focus both times.
    GUI_set_root_controller(&a, 1);
    GUI_set_root_controller(&b, 2);
    EXPECT_EQ(log, (event_log{"focus_lost WC:b", "activate WC:a", "deactivate WC:a", "focus_lost WC:a"}));
    GUI_set_root_controller(nullptr, 0);
}

TEST_F(Controller, install_places_the_childs_tree_on_top_of_the_placeholder)
{
    event_log log;
    probe_controller host("host", &log);
    auto* hroot = new probe("hroot", nullptr);
    host.set_root_widget(hroot);
    auto* slot = new gui_wc_placeholder(8, hroot);
    // Already in the slot, so the child's root has something to be placed in front of.
    auto* other = new probe("other", slot);
    GUI_set_root_controller(&host, 0);
    auto* child = new probe_controller("child", &log);
    auto* croot = new probe("croot", nullptr, 77);
    child->set_root_widget(croot);
    auto* field = new probe("field", croot);
    field->focusable = true;
    log.clear();
    // The host is active already, so the child is activated as part of the install.
    host.install_child_controller(8, child);
    EXPECT_EQ(log, (event_log{"activate WC:child"}));
    EXPECT_EQ(slot->children().front(), croot);
    EXPECT_EQ(slot->focused_child(), child);
    EXPECT_EQ(host.find_widget(77), nullptr);  // the hosted ids stay inside
    EXPECT_EQ(host.find_widget(8), slot);
    EXPECT_TRUE(GUI_take_focus(field));
    // Uninstalling takes the focus from the field back to the host and detaches the child, which
    // the test then owns and deletes.
    host.uninstall_child_controller(8, child);
    EXPECT_EQ(croot->parent(), nullptr);
    EXPECT_EQ(child->parent_controller(), nullptr);
    EXPECT_EQ(GUI_focus_holder(), static_cast<gui_commander*>(&host));
    delete child;
    GUI_set_root_controller(nullptr, 0);
    (void)other;
}

}  // namespace
