#pragma once
// The text-editing engine: selection and caret over an owner's UTF-8 text, word wrap, caret moves,
// hit-testing, edits and the drawing requests of the visible lines. It owns no text and draws
// nothing: every question and every change goes to the owner through the virtual operations.
// Positions are byte offsets in [0, text length]; rectangles have y growing upwards and lines are
// laid out downwards from the top of the text rectangle. Main thread only.
//
// Invariants after every operation: line start 0 is 0, line starts ascend within [0, length],
// 0 <= selection start <= end <= length, and both ends sit on character starts.
#include <cstdint>
#include <memory>
#include <vector>

class OGLE;
struct ogle_engine;

struct ogle_rect {
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;

    bool operator==(const ogle_rect&) const = default;
};

// Key codes of OGLE::key; every other byte is text.
enum : std::uint8_t {
    OGLE_KEY_HOME = 1,
    OGLE_KEY_END = 4,
    OGLE_KEY_BACKSPACE = 8,
    OGLE_KEY_LEFT = 28,
    OGLE_KEY_RIGHT = 29,
    OGLE_KEY_UP = 30,
    OGLE_KEY_DOWN = 31,
    OGLE_KEY_DELETE = 127,
};

// The owner's operations as plain functions of the engine record, in the order of OGLE's slots.
struct ogle_callbacks {
    void (*view_rect)(ogle_engine*, ogle_rect*);
    void (*text_rect)(ogle_engine*, ogle_rect*);
    void (*set_text_height)(ogle_engine*, float);
    void (*scroll_to)(ogle_engine*, float, float);
    void (*get_text_range)(ogle_engine*, const char**, const char**);
    void (*replace_text)(ogle_engine*, std::int32_t, std::int32_t, const char*, const char*);
    float (*line_height)(ogle_engine*);
    float (*measure_text)(ogle_engine*, const char*, const char*);
    std::int32_t (*fit_text)(ogle_engine*, const char*, const char*, float);
    std::int32_t (*fit_text_backward)(ogle_engine*, const char*, const char*, float);
    void (*draw_text)(ogle_engine*, const char*, const char*, float, float);
    void (*draw_highlight)(ogle_engine*, const ogle_rect&);
    const char* (*next_word_end)(ogle_engine*, const char*, const char*);
    const char* (*next_char)(ogle_engine*, const char*, const char*);
    std::int32_t (*next_char_pos)(ogle_engine*, std::int32_t);
    std::int32_t (*prev_char_pos)(ogle_engine*, std::int32_t);
};

// An edit already made to the text: new bytes end at m_new_end; the text grew by m_change.
struct ogle_edit {
    std::int32_t m_new_end = 0;
    std::int32_t m_change = 0;
};

struct ogle_engine {
    ogle_callbacks m_callbacks{};
    OGLE* m_owner = nullptr;
    std::vector<std::int32_t> m_line_starts;  // empty until the first rebuild
    std::int32_t m_sel_start = 0;
    std::int32_t m_sel_end = 0;
    std::int32_t m_caret_at_end = 1;  // 0: the caret is at the start, the end is the anchor
    float m_desired_x = -1.0f;        // target x of vertical moves, -1 when none
    float m_wrap_width = -1.0f;       // of the last layout
    std::int32_t m_laid_out_length = -1;

    // The text as the owner has it now.
    const char* text_begin();
    std::int32_t text_length();
    std::int32_t line_count() const { return static_cast<std::int32_t>(m_line_starts.size()); }
    std::int32_t line_of(std::int32_t offset) const;
    // 0 before line 0, the text length past the last line.
    std::int32_t line_start(std::int32_t line, std::int32_t length) const;
    // The end of a line without its closing line break (CR, LF or CR LF).
    std::int32_t line_end_without_break(std::int32_t line);

    void normalize_selection();
    std::int32_t wrap_length(const char* p, const char* e, float width);
    void rebuild_lines();
    // Lays the lines out again from first_line on; after an edit, lines past it that start where
    // they did before (shifted) are kept, so the cost follows the edited line.
    void layout_from(std::int32_t first_line, const ogle_edit* edit);
    // Replaces [from, to) through the owner and lays out what changed.
    void edit(std::int32_t from, std::int32_t to, const char* begin, const char* end);
    // The line's start plus the whole characters of it (without its break) that fit in width.
    std::int32_t fit_in_line(std::int32_t line, float width);
    std::int32_t position_at(float x, float y);
    std::int32_t move_vertical(std::int32_t offset, std::int32_t count);
    void ensure_caret_visible();
    // Replaces the selection by [begin, end): caret after the new text, no selection.
    void replace_selection(const char* begin, const char* end);
    std::int32_t& caret_end() { return m_caret_at_end ? m_sel_end : m_sel_start; }
};

class OGLE {
public:
    OGLE();
    virtual ~OGLE();
    OGLE(const OGLE&) = delete;
    OGLE& operator=(const OGLE&) = delete;

    virtual void view_rect(ogle_rect* out) = 0;
    // Its width is the wrap width.
    virtual void text_rect(ogle_rect* out) = 0;
    virtual void set_text_height(float height) = 0;
    // Scroll so that view left - text left = x and view bottom - text bottom = y.
    virtual void scroll_to(float x, float y) = 0;
    // Valid until the next change.
    virtual void get_text_range(const char** begin, const char** end) = 0;
    virtual void replace_text(std::int32_t from, std::int32_t to, const char* begin, const char* end) = 0;
    virtual float line_height() = 0;
    virtual float measure_text(const char* begin, const char* end) = 0;
    // Bytes from begin of the whole characters that fit in width.
    virtual std::int32_t fit_text(const char* begin, const char* end, float width) = 0;
    virtual std::int32_t fit_text_backward(const char* begin, const char* end, float width) = 0;
    // One line with its left at x and its line bottom at y.
    virtual void draw_text(const char* begin, const char* end, float x, float y) = 0;
    // A selection rectangle, or the caret when left equals right.
    virtual void draw_highlight(const ogle_rect& r) = 0;
    virtual const char* next_word_end(const char* begin, const char* end) = 0;
    virtual const char* next_char(const char* p, const char* end) = 0;
    virtual std::int32_t next_char_pos(std::int32_t offset) = 0;
    virtual std::int32_t prev_char_pos(std::int32_t offset) = 0;

    // After the owner changed the text or the width itself, and before drawing.
    void relayout();
    void set_selection(std::int32_t start, std::int32_t end);
    void get_selection(std::int32_t* start, std::int32_t* end) const;
    void click(float x, float y, bool extend);
    void drag_to(float x, float y);
    // extend is the shift state of caret moves.
    void key(std::uint8_t code, bool extend);
    void type_text(std::int32_t count, const char* bytes, bool extend);
    // Replaces [from, to) on the owner's behalf; the selection follows, the view does not scroll.
    void replace_range(std::int32_t from, std::int32_t to, const char* begin, const char* end);
    void draw(bool draw_caret);

    const std::vector<std::int32_t>& line_starts() const { return m_engine->m_line_starts; }
    bool caret_at_end() const { return m_engine->m_caret_at_end != 0; }

private:
    std::unique_ptr<ogle_engine> m_engine;
};
