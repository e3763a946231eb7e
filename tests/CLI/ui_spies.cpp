/*
 * Gives the tests a fake screen: widgets that log their mouse and key calls into one shared list,
 * and a fixture that drives them frame by frame. SetUp registers the functions by which the shell
 * recognises the widgets, builds a root controller and opens a session; frame() then runs the
 * shell, the idle pass and the clock in that order. Log entries carry the frame number and an idle
 * mark, so a test can tell when and by which route input arrived.
 */
#include "tests/CLI/ui_spies.h"

#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_state.h"
#include "core/types/UTL_string.h"

namespace cli_test {

namespace {

int s_frame = 0;
bool s_in_idle = false;

void note(const std::string& what, const std::string& text)
{
    events().push_back(
        UTL_string_printf("F%d %s%s%s", s_frame, what.c_str(), s_in_idle ? " idle " : " ", text.c_str()));
}

template <class T>
const T* as(const gui_widget& w)
{
    return dynamic_cast<const T*>(&w);
}

// A checkbox spy is also a button spy by inheritance, so both checks hold for it. The text getters
// return an empty string for other widgets.
const CLI_widget_kinds k_spy_kinds = {
    [](const gui_widget& w) { return as<spy_button>(w) != nullptr; },
    [](const gui_widget& w) { return as<spy_button>(w) ? as<spy_button>(w)->m_button_text : std::string(); },
    [](const gui_widget& w) { return as<spy_checkbox>(w) != nullptr; },
    [](const gui_widget& w) { return as<spy_checkbox>(w) && as<spy_checkbox>(w)->m_checked; },
    [](const gui_widget& w) { return as<spy_text_box>(w) != nullptr; },
    [](const gui_widget& w) { return as<spy_text_box>(w) ? as<spy_text_box>(w)->m_caption : std::string(); },
};

}  // namespace

std::vector<std::string>& events()
{
    static std::vector<std::string> e;
    return e;
}

spy::spy(gui_widget* parent, gui_rect r, std::string text, std::string help)
    : gui_widget(parent, 0), m_text(std::move(text))
{
    set_bounds(r);
    set_help_text(help);
}

gui_mouse_result spy::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    note("down", m_text + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    return m_accepts ? GUI_TAKEN : GUI_DECLINED;
}

gui_mouse_result spy::mouse_drag(float, float, std::int32_t)
{
    note("drag", m_text);
    return GUI_TAKEN;
}

void spy::mouse_up(float, float, std::int32_t) { note("up", m_text); }

spy_checkbox::spy_checkbox(gui_widget* parent, gui_rect r, std::string text, bool checked)
    : spy_button(parent, r, std::move(text)), m_checked(checked)
{
}

void spy_checkbox::mouse_up(float x, float y, std::int32_t button)
{
    spy::mouse_up(x, y, button);
    m_checked = !m_checked;
}

spy_text_box::spy_text_box(gui_widget* parent, gui_rect r, std::string caption)
    : spy(parent, r, ""), m_caption(std::move(caption))
{
}

spy_keys::spy_keys(gui_widget* parent, gui_rect r) : spy(parent, r, "keys") {}

bool spy_keys::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    note("key", std::to_string(character) + " " + std::to_string(virtual_key) + " " + std::to_string(flags));
    // Only presses add a character, so a press and its release type it once.
    if (flags & GUI_KEY_DOWN) m_typed += static_cast<char>(character);
    return true;
}

void ui_fixture::SetUp()
{
    shell_fixture::SetUp();
    events().clear();
    s_frame = m_frame = 1;
    CLI_set_widget_kinds(&k_spy_kinds);
    m_root = add_controller("Main Menu");
    GUI_set_root_controller(m_root, 0);
    m_session = std::make_unique<CLI_session>(&m_pipe);
}

void ui_fixture::TearDown()
{
    // The session goes first: a cancelled command still releases its key into the widgets, so they
    // have to exist until then.
    m_session.reset();
    GUI_set_root_controller(nullptr, 0);
    delete m_root;
    GUI_reset_state();
    shell_fixture::TearDown();  // the shell's hooks too
}

gui_widget_controller* ui_fixture::add_controller(const std::string& name, gui_widget_controller* parent)
{
    auto* c = new gui_widget_controller(name);
    auto* w = new gui_widget(nullptr, 0);
    w->set_bounds({0, 0, 800, 600});
    c->set_root_widget(w);
    if (parent) {
        w->set_parent(parent->root_widget());
        parent->add_child(c, parent->root_widget());
    }
    return c;
}

void ui_fixture::frame()
{
    CLI_per_frame();
    // Set around GUI_idle alone, so an entry made during the shell's own step has no idle mark.
    s_in_idle = true;
    GUI_idle();
    s_in_idle = false;
    now() += 1.0 / 30;
    // Counted up last, so whatever happens between two frames bears the number of the coming one.
    s_frame = ++m_frame;
}

void ui_fixture::run(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) ASSERT_TRUE(m_session->execute_line(line)) << line;
}

}  // namespace cli_test
