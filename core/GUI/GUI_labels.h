#pragma once
// Passive leaves: a text label, a named picture with an optional caption, and one cell of an
// image. None takes the mouse or the focus: clicks fall through to what lies below.
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_widget.h"
#include "messaging/UTL_broadcaster.h"

#include <string>

class gui_text_provider;
class gui_image_provider;
class OGL_font;

class gui_text : public gui_widget, public UTL_listener {
public:
    // The widget id is the text id asked of the provider.
    gui_text(std::int32_t id, gui_text_provider* provider, int style_id, gui_widget* parent, bool owns_provider);
    ~gui_text() override;

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    std::string get_text() const override;
    std::string describe() const override { return get_text(); }
    void receive(std::uint64_t message, std::uint64_t parameter) override;

    void set_alignment(int alignment) { m_alignment = alignment; }
    void set_wrap(bool wrap) { m_wrap = wrap; }
    // One line, shortened in the middle when wider than the label (a path keeps its start and its
    // last folder); the whole text is the label's help tip then. Asks for no width of its own.
    void set_elide_middle(bool elide)
    {
        m_elide_middle = elide;
        m_wrap = !elide && m_wrap;
        invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
    }
    gui_mouse_result get_help_text(float x, float y, std::string& out) override;
    int alignment() const { return m_alignment; }
    bool wraps() const { return m_wrap; }
    gui_text_style& text_style() { return m_style; }
    // Whole pixels kept clear of the text for overhangs, glyph effects and the shadow.
    int horizontal_margin();
    int vertical_margin();

private:
    int m_alignment = 0;
    gui_text_style m_style;
    bool m_wrap = true;
    bool m_elide_middle = false;
    bool m_owns_provider;
    gui_text_provider* m_provider;
};

// Fit kinds: 0 stretched across at natural height, 1 natural width stretched up, 2 nine-slice
// both ways, 3 scaled to fill, 4 scaled to cover.
class gui_placard : public gui_widget, public UTL_listener {
public:
    gui_placard(std::int32_t text_key, gui_text_provider* provider, const std::string& image, int fit,
                gui_widget* parent, OGL_font* caption_font);

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    std::string get_text() const override;
    void receive(std::uint64_t message, std::uint64_t parameter) override;
    const std::string& image() const { return m_image; }

private:
    bool sized_by_image() const;
    std::int32_t m_text_key;
    gui_text_provider* m_provider;
    std::string m_image;
    int m_fit;
    OGL_font* m_font;
};

class gui_image : public gui_widget {
public:
    // Placements and aspect as the nine-slice drawing takes them; aspect 0 none, 1 fit, 2 cover.
    gui_image(gui_widget* parent, std::uint32_t style, gui_image_provider* provider, int h_mode, int v_mode, int aspect,
              bool owns_provider = true);
    ~gui_image() override;

    void draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible) override;
    void measure_width(std::int32_t& out) override;
    void measure_height(std::int32_t width, std::int32_t& out) override;
    void set_scale(float scale) { m_scale = scale; }
    // The provider's image name for this widget's id.
    std::string image_name() const;

private:
    int m_h_mode, m_v_mode;
    float m_scale = 1.0f;
    int m_aspect;
    bool m_owns_provider;
    gui_image_provider* m_provider;
};
