/*
 * Stands in for the window, the clock and real widgets, so that toolkit tests run without a
 * screen. The fixture installs a fake environment for the length of a test, and the test changes
 * its plain fields to move time or the pointer. Probes answer the toolkit's calls from fields the
 * test sets; they and the probe controllers append their events to a log that several of them can
 * share, so the order across widgets can be compared. The log is only borrowed and must outlive
 * its writers.
 */
#pragma once
// Helpers for the toolkit's headless tests: a settable environment, a scriptable probe widget,
// a probe controller, and a fixture that starts every test from a clean toolkit state.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// googletest finds PrintTo by argument lookup, so both overloads stand outside gui_test, beside
// the types they print. The order left, bottom, right, top matches the braces in the tests'
// expected rectangles.
inline void PrintTo(const gui_rect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.bottom << ", " << r.right << ", " << r.top << "}";
}
inline void PrintTo(const gui_mouse_result& r, std::ostream* os) { *os << "{" << r.handled << ", " << r.keep << "}"; }

namespace gui_test {

struct fake_env : gui_env {
    // Time stands still until a test changes this, so timing such as double clicks does not depend
    // on the machine's speed.
    double now = 100.0;
    bool has_pointer = false;
    float px = 0, py = 0;
    float dbl_time = 0.5f;
    bool modal = false;
    int key_focus_clears = 0;
    void* drawing = nullptr;  // the window whose frame is drawn
    bool shift = false;

    double elapsed_real_time() override { return now; }
    // The coordinates are written even when the answer is false; the return value alone says
    // whether there is a pointer.
    bool pointer_position(float* x, float* y) override
    {
        *x = px;
        *y = py;
        return has_pointer;
    }
    float double_click_time() override { return dbl_time; }
    bool modal_frame_active() override { return modal; }
    void clear_key_focus() override { ++key_focus_clears; }
    void* drawing_window() override { return drawing; }
    bool shift_key_down() override { return shift; }
};

// Everything that happened to probes, in order, as short texts ("down a 1", "cancel b 0").
using event_log = std::vector<std::string>;

class probe : public gui_widget {
public:
    probe(const std::string& name, gui_widget* parent, std::int32_t id = -1, std::uint32_t style = 0,
          event_log* log = nullptr)
        : gui_widget(id, parent, style), name(name), log(log)
    {
        // A Tab stop shows its ring: a focusable probe has one to show.
        set_focus_image("probe_ring.png");
    }

    std::string name;
    event_log* log;
    std::int32_t pref_w = 0, pref_h = 0;
    // Height for a width: lines of text wrapping at the width when set.
    std::function<std::int32_t(std::int32_t)> height_for_width;
    gui_mouse_result down_answer = GUI_DECLINED;
    gui_mouse_result drag_answer = GUI_TAKEN;
    gui_mouse_result wheel_answer = GUI_DECLINED;
    gui_mouse_result cursor_answer = GUI_DECLINED;
    std::int32_t cursor_id = 0;
    bool focusable = false;
    bool takes_keys = false;
    bool fills_children = true;  // layout gives every child the whole rectangle
    int measures = 0, layouts = 0;
    std::function<void()> on_down;
    std::function<void()> on_drag;

    // The text is the event, then the name: a double click on probe "a" is logged as "down2 a".
    // Without a log nothing is recorded.
    void note(const std::string& what) const
    {
        if (log) log->push_back(what + " " + name);
    }
    bool accepts_focus() const override { return focusable; }
    void focus_lost() override { note("focus_lost"); }
    bool handle_key(std::int32_t c, std::int32_t vk, std::int32_t flags) override
    {
        note("key " + std::to_string(c));
        return takes_keys;
    }
    gui_mouse_result mouse_down(float, float, std::int32_t button, std::int32_t count) override
    {
        note("down" + std::to_string(count));
        const gui_mouse_result r = down_answer;  // the handler may delete this widget
        if (on_down) on_down();
        return r;
    }
    gui_mouse_result mouse_drag(float, float, std::int32_t) override
    {
        note("drag");
        // Copied before the callback for the same reason as in mouse_down: after on_drag no member
        // may be read. The note is also written first, so events the callback causes follow it in
        // the log.
        const gui_mouse_result r = drag_answer;
        if (on_drag) on_drag();
        return r;
    }
    void mouse_up(float, float, std::int32_t) override { note("up"); }
    void mouse_cancel(std::int32_t) override { note("cancel"); }
    void mouse_move(float, float) override { note("hover"); }
    gui_mouse_result mouse_wheel(float, float, std::int32_t) override
    {
        note("wheel");
        return wheel_answer;
    }
    gui_mouse_result get_cursor(float, float, std::int32_t& cursor) override
    {
        // The caller's cursor is left as it was unless the probe takes the question.
        if (cursor_answer == GUI_TAKEN) cursor = cursor_id;
        return cursor_answer;
    }
    void layout_children() override
    {
        ++layouts;
        if (fills_children)
            for (gui_widget* c : children()) c->set_bounds(get_bounds());
    }
    void measure_width(std::int32_t& out) override
    {
        ++measures;
        out = pref_w;
    }
    // A set height_for_width wins over pref_h. Both measuring methods raise the same counter, so
    // one width and one height query add 2.
    void measure_height(std::int32_t width, std::int32_t& out) override
    {
        ++measures;
        out = height_for_width ? height_for_width(width) : pref_h;
    }
};

class probe_controller : public gui_layout_widget_controller {
public:
    explicit probe_controller(const std::string& name, event_log* log = nullptr)
        : gui_layout_widget_controller(name), log(log)
    {
    }
    event_log* log;
    std::function<float(std::int32_t)> value;
    std::function<std::string(std::int32_t)> text;
    void on_activate() override { note("activate"); }
    void on_deactivate() override { note("deactivate"); }
    void focus_lost() override { note("focus_lost"); }
    void will_delete() override { note("will_delete"); }
    float get_value(std::int32_t id) override { return value ? value(id) : 0.0f; }
    void get_text(std::int32_t id, std::string& out) override { out = text ? text(id) : std::string(); }
    void note(const std::string& what) const
    {
        if (log) log->push_back(what + " " + get_debug_name());
    }
};

// Records the ids that controllers report as unanswered, instead of logging them, while it lives.
struct unknown_id_record {
    unknown_id_record()
    {
        // The setter hands back the hook it replaces, which is kept for the destructor. Nested
        // records therefore have to end in reverse order. The lambda holds this, which is why
        // copying is deleted.
        before = GUI_set_unknown_id_hook([this](const std::string&, const char* question, std::int32_t id) {
            reports.push_back(std::string(question) + " " + std::to_string(id));
        });
    }
    ~unknown_id_record() { GUI_set_unknown_id_hook(std::move(before)); }
    unknown_id_record(const unknown_id_record&) = delete;
    unknown_id_record& operator=(const unknown_id_record&) = delete;
    gui_unknown_id_hook before;
    std::vector<std::string> reports;
};

class gui_fixture : public ::testing::Test {
protected:
    // A derived fixture calls this before building its own widgets, and calls TearDown after
    // destroying them.
    void SetUp() override
    {
        GUI_reset_state();
        GUI_set_env(&env);
    }
    void TearDown() override
    {
        // The toolkit lets go of env while it still exists; as a member it dies only with the
        // fixture, after TearDown.
        GUI_set_env(nullptr);
        GUI_reset_state();
    }
    fake_env env;
};

inline gui_mouse_event press(float x, float y, std::int32_t button = 0) { return {x, y, button, 1, 0.0}; }

}  // namespace gui_test
