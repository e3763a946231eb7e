// Popup dialogs: the frame around the content, the buttons each configuration gets, Escape and
// Return, closing through the floating window manager and the order of close and postcard.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_popup.h"
#include "core/GUI/GUI_style_kit.h"
#include "tests/GUI/dialog_test_support.h"
#include "tests/GUI/gui_test_support.h"

#include <algorithm>
#include <memory>

using namespace gui_test;

namespace {

// Records what it hears and whether the popup had started closing by then.
struct listener : UTL_listener {
    // Message and parameter pairs in order of arrival; tests compare the whole list, so an extra
    // message fails as well as a wrong one.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
    // Optional hook, run inside receive() once the pair is stored, so a test can inspect the popup
    // at the very moment the message arrives.
    std::function<void()> on_receive;
    void receive(std::uint64_t m, std::uint64_t p) override
    {
        heard.emplace_back(m, p);
        if (on_receive) on_receive();
    }
};

// Confirm sends the pair {1, 2} and cancel sends {3, 4}, the four numbers handed to the base
// constructor, so the pair a listener hears tells which button answered.
struct sample_popup : popup_widget_controller {
    sample_popup(const std::string& title, const std::string& ok, const std::string& cancel, UTL_listener* l,
                 bool without_header = false)
        : popup_widget_controller(title, ok, cancel, l, 1, 2, 3, 4)
    {
        // Has to run here rather than in the base constructor: only now does the virtual
        // build_content() reach this class, and the member initialisers have already run, so they
        // cannot reset field and second to null afterwards.
        build_layout(without_header);
    }
    // Counts through a pointer, so one counter can serve several popups. A popup on the stack that
    // nobody redirected counts into its own spare.
    ~sample_popup() override { ++*deleted; }
    void build_content(gui_layout_builder& b) override
    {
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "fields");
        b.add_widget(field = new probe("field", nullptr));
        b.add_widget(second = new probe("second", nullptr));
        b.end_container();
        field->focusable = second->focusable = true;
    }
    bool ok_enabled() override { return ok_on; }
    std::string title_text() override
    {
        // An empty override means the title given to the constructor, by way of the base class.
        return title_override.empty() ? popup_widget_controller::title_text() : title_override;
    }

    probe* field = nullptr;
    probe* second = nullptr;
    bool ok_on = true;
    std::string title_override;
    int* deleted = &spare;
    int spare = 0;
};

// The callback form: each button runs its own function.
struct callback_popup : popup_widget_controller {
    // An empty cancel text leaves the popup without a cancel button, and then Escape runs neither
    // function.
    callback_popup(const std::string& cancel, std::function<void()> ok_fn, std::function<void()> cancel_fn)
        : popup_widget_controller("T", "Done", cancel, std::move(ok_fn), std::move(cancel_fn))
    {
        build_layout(false);
    }
    void build_content(gui_layout_builder& b) override { b.add_label("Body", 7); }
};

class popup : public gui_fixture {
protected:
    void SetUp() override
    {
        gui_fixture::SetUp();
        mgr = std::make_unique<gui_floating_window_mgr>();
        GUI_set_root_controller(mgr.get(), 0);
        mgr->desktop()->set_bounds({0, 0, 1024, 768});
        GUI_take_focus(mgr->desktop());
    }
    void TearDown() override
    {
        // This must be a reference to the live list: the loop ends only when close_window() has
        // taken out the last window, and each round closes whichever is then at the front.
        const auto& windows = mgr->desktop()->windows();
        while (!windows.empty()) mgr->close_window(windows.front()->content(), true);
        // Closing only queues a popup; the idle pass deletes it. It runs while the manager still
        // exists and before the fixture's counter, which the popups' destructors write to, goes
        // away.
        GUI_idle();
        mgr.reset();
        // A second pass for anything queued while the manager was being destroyed.
        GUI_idle();
        gui_fixture::TearDown();
    }
    // Takes a popup made with new, since the idle pass deletes it after it closes. The counter is
    // redirected first, so no later deletion is missed.
    sample_popup* open(sample_popup* p)
    {
        p->deleted = &deleted;
        STYLE_begin_popup_window(p, 400, 240, GUI_LAYER_MODAL);
        return p;
    }
    // Codes below 128 are also passed as the first argument, larger ones leave it 0: 13 goes out
    // as (13, 13), 200 as (0, 200).
    bool key(std::int32_t vk, std::int32_t flags = GUI_KEY_DOWN) { return GUI_key(vk < 128 ? vk : 0, vk, flags); }
    std::unique_ptr<gui_floating_window_mgr> mgr;
    int deleted = 0;
};

// The colour index of a widget's rounded background; -1 without one.
int decorator_of_color(const gui_widget* w)
{
    // The first rounded background in the decorator list decides; later ones are not looked at.
    for (const auto& d : w->decorators())
        if (auto* r = dynamic_cast<const gui_decorator_rounded_solid_bkgnd*>(d.get())) return r->color_index();
    return -1;
}

// Ids come in the order the widget walk finds the buttons, so comparing the result checks their
// placement as well as their presence.
std::vector<std::int32_t> button_ids(gui_widget_controller* c)
{
    std::vector<std::int32_t> ids;
    for (gui_basic_button* b : all_of<gui_basic_button>(c->root_widget())) ids.push_back(b->id());
    return ids;
}

// ---- The frame ----

TEST_F(popup, frame_with_and_without_header)
{
    // Declared before the popups that point to it, so it is destroyed after them.
    listener l;
    sample_popup with("Settings", "Done", "Cancel", &l);
    gui_widget* root = with.root_widget();
    EXPECT_NE(dynamic_cast<gui_mouse_catcher*>(root), nullptr);
    EXPECT_EQ(decorator_of_color(root->children()[0]), 43);
    EXPECT_NE(find_named(root, "Top of popup window packer"), nullptr);
    EXPECT_NE(find_named(root, "Popup window title frame"), nullptr);
    ASSERT_NE(with.find_widget(POPUP_TITLE_ID), nullptr);
    EXPECT_EQ(with.find_widget(POPUP_TITLE_ID)->get_text(), "Settings");
    EXPECT_NE(with.find_widget(POPUP_INNER_PACKER_ID), nullptr);
    EXPECT_EQ(all_of<gui_placard>(root).size(), 2u);
    // Cancel then confirm, left to right.
    EXPECT_EQ(button_ids(&with), (std::vector<std::int32_t>{POPUP_CANCEL_ID, POPUP_CONFIRM_ID}));

    sample_popup without("Settings", "Done", "Cancel", &l, true);
    // The frame's background tells the two forms apart: index 43 with a header, 42 without. The
    // header also accounts for the second placard.
    EXPECT_EQ(decorator_of_color(without.root_widget()->children()[0]), 42);
    EXPECT_EQ(without.find_widget(POPUP_TITLE_ID), nullptr);
    EXPECT_EQ(find_named(without.root_widget(), "Block header"), nullptr);
    EXPECT_EQ(all_of<gui_placard>(without.root_widget()).size(), 1u);
}

TEST_F(popup, which_buttons_each_configuration_gets)
{
    listener l;
    struct button_case {
        const char* ok;
        const char* cancel;
        UTL_listener* who;
        std::vector<std::int32_t> ids;
    };
    // A cancel button depends on its text alone, while a confirm button appears for a text or a
    // listener. With neither text nor listener, there is no button at all.
    const button_case cases[] = {
        {"Done", "", nullptr, {POPUP_CONFIRM_ID}},
        {"", "", &l, {POPUP_CONFIRM_ID}},  // a listener alone still gets a confirm button
        {"", "", nullptr, {}},
        {"", "Close", nullptr, {POPUP_CANCEL_ID}},
        {"Apply", "Cancel", &l, {POPUP_CANCEL_ID, POPUP_CONFIRM_ID}},
    };
    for (const button_case& c : cases) {
        sample_popup p("T", c.ok, c.cancel, c.who);
        EXPECT_EQ(button_ids(&p), c.ids) << c.ok << "/" << c.cancel;
    }
}

TEST_F(popup, texts_and_enabled_states_come_from_the_overridable_answers)
{
    sample_popup p("Settings", "Done", "Cancel", nullptr);
    // A marker value: get_text() must leave the string alone for an id that is not its own.
    std::string s = "untouched";
    p.get_text(7, s);
    EXPECT_EQ(s, "untouched");
    p.get_text(POPUP_CONFIRM_ID, s);
    EXPECT_EQ(s, "Done");
    p.get_text(POPUP_CANCEL_ID, s);
    EXPECT_EQ(s, "Cancel");
    p.title_override = "Network";
    p.get_text(POPUP_TITLE_ID, s);
    EXPECT_EQ(s, "Network");
    // The widget was built while the title was still "Settings", so this passes only if it asks
    // the popup each time instead of keeping a copy.
    EXPECT_EQ(p.find_widget(POPUP_TITLE_ID)->get_text(), "Network");
    // Changed after the layout was built; the controller and the button itself must both follow
    // without a rebuild.
    p.ok_on = false;
    EXPECT_FALSE(p.is_enabled(POPUP_CONFIRM_ID));
    EXPECT_FALSE(static_cast<gui_basic_button*>(p.find_widget(POPUP_CONFIRM_ID))->is_enabled());
    EXPECT_TRUE(p.is_enabled(POPUP_CANCEL_ID));
    EXPECT_TRUE(p.is_enabled(12));
}

// ---- Keys ----

TEST_F(popup, escape_and_return_answer_only_with_a_live_button)
{
    struct key_case {
        const char* name;
        const char* ok;
        const char* cancel;
        bool ok_on;
        std::int32_t vk;
        std::int32_t flags;
        // Checked twice: as the return value of key(), and as whether the window is gone, since a
        // key the popup answers also closes it.
        bool handled;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
    };
    const key_case cases[] = {
        {"escape cancels", "Done", "Cancel", true, ZORM_VK_ESCAPE, GUI_KEY_DOWN, true, {{3, 4}}},
        {"escape without cancel button", "Done", "", true, ZORM_VK_ESCAPE, GUI_KEY_DOWN, false, {}},
        {"return confirms", "Done", "", true, ZORM_VK_RETURN, GUI_KEY_DOWN, true, {{1, 2}}},
        {"enter confirms", "Done", "", true, ZORM_VK_ENTER, GUI_KEY_DOWN, true, {{1, 2}}},
        {"return on a disabled confirm", "Done", "Cancel", false, ZORM_VK_RETURN, GUI_KEY_DOWN, false, {}},
        {"numpad enter confirms", "Done", "Cancel", true, ZORM_VK_NUMPAD_ENT, GUI_KEY_DOWN, true, {{1, 2}}},
        {"key up counts for nothing", "Done", "Cancel", true, ZORM_VK_ESCAPE, GUI_KEY_UP, false, {}},
    };
    for (const key_case& c : cases) {
        listener l;
        // The counter belongs to the fixture and would otherwise add up over the cases.
        deleted = 0;
        sample_popup* p = open(new sample_popup("T", c.ok, c.cancel, &l));
        p->ok_on = c.ok_on;
        // Focus goes to the popup itself, so no content field can take the key first.
        GUI_take_focus(p);
        EXPECT_EQ(key(c.vk, c.flags), c.handled) << c.name;
        EXPECT_EQ(l.heard, c.heard) << c.name;
        EXPECT_EQ(mgr->has_window(p), !c.handled) << c.name;
        // Unanswered keys leave the window open. Closing it by hand lets every case end with
        // exactly one deletion.
        if (mgr->has_window(p)) mgr->close_window(p, true);
        GUI_idle();
        EXPECT_EQ(deleted, 1) << c.name;
    }
}

TEST_F(popup, callbacks_run_once_for_their_own_button_after_the_close)
{
    struct callback_case {
        const char* name;
        std::int32_t vk;
        const char* cancel;
        const char* ran;
    };
    const callback_case cases[] = {
        {"return", ZORM_VK_RETURN, "Cancel", "ok"},
        {"numpad enter", ZORM_VK_NUMPAD_ENT, "Cancel", "ok"},
        {"escape", ZORM_VK_ESCAPE, "Cancel", "cancel"},
        {"escape without a cancel button", ZORM_VK_ESCAPE, "", ""},
    };
    for (const callback_case& c : cases) {
        std::string ran;
        // Declared ahead of the callbacks, which capture it by reference and read it only when
        // they run, after the popup has been assigned.
        callback_popup* p = nullptr;
        bool open_when_run = false;
        auto record = [&](const char* what) {
            // The parameter is copied because it ends with the outer call; the locals captured by
            // reference outlive the popup's use of them.
            return [&, what] {
                // Appending rather than assigning exposes a double run: two calls would give
                // "okok".
                ran += what;
                open_when_run = mgr->has_window(p);
            };
        };
        p = new callback_popup(c.cancel, record("ok"), record("cancel"));
        STYLE_begin_popup_window(p, 400, 240, GUI_LAYER_MODAL);
        GUI_take_focus(p);
        key(c.vk, GUI_KEY_DOWN);
        EXPECT_EQ(ran, c.ran) << c.name;
        // Holds trivially when no callback ran; the check of the text above covers that case.
        EXPECT_FALSE(open_when_run) << c.name;
        if (mgr->has_window(p)) mgr->close_window(p, true);
        GUI_idle();
    }
}

TEST_F(popup, a_focused_field_that_takes_return_keeps_the_popup_open)
{
    listener l;
    sample_popup* p = open(new sample_popup("T", "Done", "Cancel", &l));
    p->field->takes_keys = true;
    ASSERT_TRUE(GUI_take_focus(p->field));
    // Handled here by the field. The key returns true again further down, so only the window and
    // the listener show who answered.
    EXPECT_TRUE(key(ZORM_VK_RETURN));
    EXPECT_TRUE(mgr->has_window(p));
    EXPECT_TRUE(l.heard.empty());
    // A field that lets it pass: the popup answers.
    p->field->takes_keys = false;
    EXPECT_TRUE(key(ZORM_VK_RETURN));
    EXPECT_FALSE(mgr->has_window(p));
}

TEST_F(popup, activation_takes_the_focus_and_tab_cycles_inside)
{
    sample_popup* p = open(new sample_popup("T", "Done", "Cancel", nullptr));
    p->activate_tree();
    // The ring starts on the confirm button, the one Return presses.
    gui_widget* confirm = p->find_widget(POPUP_CONFIRM_ID);
    EXPECT_TRUE(GUI_has_focus(confirm));
    // Tab runs in reading order, the content above the buttons, and never leaves the popup.
    const std::vector<gui_commander*> expected = {p->field, p->second, p->find_widget(POPUP_CANCEL_ID), confirm};
    std::vector<gui_commander*> seen;
    // Four steps from confirm make a full round: the first wraps to field, then second, cancel,
    // and back to confirm.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(key(ZORM_VK_TAB));
        seen.push_back(GUI_focus_holder());
    }
    EXPECT_EQ(seen, expected);
    // A popup without a confirm button holds the focus itself.
    sample_popup* bare = open(new sample_popup("T", "", "Cancel", nullptr));
    bare->activate_tree();
    EXPECT_TRUE(GUI_has_focus(bare));
}

// ---- Closing ----

TEST_F(popup, listener_runs_after_close_while_the_popup_still_exists)
{
    listener l;
    sample_popup* p = open(new sample_popup("T", "Done", "Cancel", &l));
    bool window_gone = false, still_alive = false;
    l.on_receive = [&] {
        window_gone = !mgr->has_window(p);
        const auto& q = GUI_state().deletion_queue;
        // Closed but not yet deleted: the popup sits in the deletion queue while the listener
        // runs, so the listener can still use it. Only the idle pass below destroys it.
        still_alive = deleted == 0 && std::find(q.begin(), q.end(), p) != q.end();
    };
    p->execute(POPUP_CONFIRM_ID);
    EXPECT_TRUE(window_gone);
    EXPECT_TRUE(still_alive);
    EXPECT_EQ(l.heard, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}}));
    GUI_idle();
    EXPECT_EQ(deleted, 1);
}

TEST_F(popup, closed_twice_or_without_a_window_is_queued_once)
{
    sample_popup* shown = open(new sample_popup("T", "Done", "", nullptr));
    shown->close();
    shown->close();
    auto* loose = new sample_popup("T", "Done", "", nullptr);  // never opened
    // Set by hand because this popup never goes through open().
    loose->deleted = &deleted;
    loose->execute(POPUP_CONFIRM_ID);
    loose->close();
    const auto& q = GUI_state().deletion_queue;
    // A second entry would make the idle pass delete the same object twice.
    EXPECT_EQ(std::count(q.begin(), q.end(), shown), 1);
    EXPECT_EQ(std::count(q.begin(), q.end(), loose), 1);
    GUI_idle();
    // Two popups, two closing requests each, one deletion apiece.
    EXPECT_EQ(deleted, 2);
}

}  // namespace
