#pragma once
// What a text box needs to know about its font to lay out and hit-test text. The edit box fills
// it from its font; the fixed-advance form serves headless tests and tools.
#include <cstdint>

class gui_text_measure {
public:
    virtual ~gui_text_measure() = default;
    virtual float line_height() const = 0;
    // Width of [begin, end) on one line.
    virtual float text_width(const char* begin, const char* end) const = 0;
    // Bytes from begin of the whole characters whose width fits in width.
    virtual std::int32_t fit_forward(const char* begin, const char* end, float width) const = 0;
    // Bytes before end of the whole characters whose width fits in width.
    virtual std::int32_t fit_backward(const char* begin, const char* end, float width) const = 0;
};

// Every character (not byte) is one advance wide.
class gui_fixed_advance_measure : public gui_text_measure {
public:
    explicit gui_fixed_advance_measure(float advance = 1.0f, float line_height = 1.0f)
        : m_advance(advance), m_line_height(line_height)
    {
    }
    float line_height() const override { return m_line_height; }
    float text_width(const char* begin, const char* end) const override;
    std::int32_t fit_forward(const char* begin, const char* end, float width) const override;
    std::int32_t fit_backward(const char* begin, const char* end, float width) const override;

    float m_advance;
    float m_line_height;
};
