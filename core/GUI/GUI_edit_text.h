#pragma once
// The editable text box: a widget that owns a working copy of one provider text and edits it
// through the text-editing engine. While it does not hold the keyboard focus it shows the
// provider's text; while it holds the focus the user edits the copy, which goes back to the
// provider after every key or when the focus leaves. Main thread only.
//
// Line modes: 0 one line that scrolls sideways; 1 lines wrapped to the box's width, the box
// growing with its text; 2 lines wrapped inside an enclosing scroller, the box at least as high
// as its parent.
//
// Outside text is filtered before it reaches the copy: typed keys that carry no character
// (function keys, Page Up) type nothing, control characters only act as the engine's keys, and
// pasted text loses NUL, control characters and invalid UTF-8 (and line breaks and tabs in a
// single-line box).
#include "core/GUI/GUI_ogle.h"
#include "core/GUI/GUI_widget.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <string>

class OGL_font;
class gui_text_provider;

enum : std::int32_t {
    GUI_EDIT_SINGLE_LINE = 0,
    GUI_EDIT_WRAPPED = 1,
    GUI_EDIT_SCROLLED = 2,
};

// Cursor ids a box answers while hovered.
enum : std::int32_t { GUI_CURSOR_DEFAULT = 0, GUI_CURSOR_TEXT = 25 };

// 1.0 in the odd half-seconds of the toolkit's clock, 0.0 in the even ones.
float GUI_caret_blink();

class gui_edit_text : public gui_widget, public OGLE, public UTL_listener {
public:
    // The widget id is the key of the provider's text. width is the preferred width without the
    // 6-point allowance; inset the points between the box's edges and its text.
    gui_edit_text(std::int32_t id, gui_text_provider* provider, OGL_font* font, gui_widget* parent,
                  bool commit_every_key, std::int32_t line_mode, std::int32_t width, std::int32_t inset,
                  const std::string& background_image);
    ~gui_edit_text() override;

    // gui_commander
    bool accepts_focus() const override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void focus_lost() override;

    // gui_widget
    std::string get_text() const override;
    std::string describe() const override;
    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override {}
    gui_mouse_result get_cursor(float x, float y, std::int32_t& cursor) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;

    virtual void set_label(const std::string& label) { m_label = label; }
    // A second name for a box built without a label, so that test commands can still find it.
    void set_name(const std::string& name) { m_name = name; }
    virtual void draw_background(OGL_draw_batcher* batcher, const gui_rect& rect);
    // Called after the text is drawn; nothing here.
    virtual void after_text(OGL_draw_batcher* batcher, const gui_rect& rect, bool focused) {}

    // UTL_listener: the provider's text changed.
    void receive(std::uint64_t message, std::uint64_t parameter) override;

    // The engine's owner operations.
    void view_rect(ogle_rect* out) override;
    void text_rect(ogle_rect* out) override;
    void set_text_height(float height) override;
    void scroll_to(float x, float y) override;
    void get_text_range(const char** begin, const char** end) override;
    void replace_text(std::int32_t from, std::int32_t to, const char* begin, const char* end) override;
    float line_height() override;
    float measure_text(const char* begin, const char* end) override;
    std::int32_t fit_text(const char* begin, const char* end, float width) override;
    std::int32_t fit_text_backward(const char* begin, const char* end, float width) override;
    void draw_text(const char* begin, const char* end, float x, float y) override;
    void draw_highlight(const ogle_rect& r) override;
    const char* next_word_end(const char* begin, const char* end) override;
    const char* next_char(const char* p, const char* end) override;
    std::int32_t next_char_pos(std::int32_t offset) override;
    std::int32_t prev_char_pos(std::int32_t offset) override;

    // The label, else the second name: what test commands and descriptions call the box.
    const std::string& get_caption() const { return m_label.empty() ? m_name : m_label; }
    // The working copy (what the user edits while the box holds the focus).
    const std::string& working_text() const { return m_text; }
    std::int32_t line_mode() const { return m_line_mode; }
    std::int32_t horizontal_scroll() const { return m_horizontal_scroll; }
    std::int32_t text_height() const { return m_text_height; }

    void set_caret_color(std::int32_t index) { m_caret_color = index; }
    void set_focused_text_color(std::int32_t index) { m_focused_text_color = index; }
    void set_text_color(std::int32_t index) { m_text_color = index; }
    void set_selection_color(std::int32_t index) { m_selection_color = index; }
    std::int32_t caret_color() const { return m_caret_color; }
    std::int32_t focused_text_color() const { return m_focused_text_color; }
    std::int32_t text_color() const { return m_text_color; }
    std::int32_t selection_color() const { return m_selection_color; }
    bool commits_every_key() const { return m_commit_every_key; }
    // Shows the provider's text now, also while the box has the keys (it takes the provider's
    // text only while it has not): for a controller that changes the text itself, such as a path
    // box whose folder the user stepped out of with a button.
    void reload_text() { take_text(provider_text()); }

private:
    std::string provider_text() const;
    // Makes the working copy the given text, the selection following the engine's rules.
    void take_text(const std::string& text);
    void copy_selection();
    void paste();
    // Lays the lines out again when the text rectangle's width changed since the last layout.
    void relayout_if_resized();

    gui_text_provider* m_provider;
    std::string m_background_image;
    std::string m_label;
    std::string m_name;
    std::string m_text;
    std::int32_t m_line_mode;
    OGL_font* m_font;
    std::int32_t m_width;
    std::int32_t m_text_height = 18;
    std::int32_t m_horizontal_scroll = 0;
    bool m_commit_every_key;
    std::int32_t m_inset;
    std::int32_t m_caret_color = 29;
    std::int32_t m_focused_text_color = 80;
    std::int32_t m_text_color = 80;
    std::int32_t m_selection_color = 8;
    float m_laid_out_width = -1.0f;
    bool m_drawing_focused = false;  // the focus state of the draw in progress
};
