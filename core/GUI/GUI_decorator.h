#pragma once
// Drawing added to a widget without a widget class of its own: backgrounds behind it, focus
// rings in front. The widget owns its decorators; the drawing traversal calls them.
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <string>

class gui_widget;
class OGL_draw_batcher;

class gui_decorator {
public:
    explicit gui_decorator(gui_widget* widget) : m_widget(widget) {}
    virtual ~gui_decorator() = default;
    gui_decorator(const gui_decorator&) = delete;
    gui_decorator& operator=(const gui_decorator&) = delete;

    virtual void draw_behind(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect, const gui_rect& visible) = 0;
    virtual void draw_in_front(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect,
                               const gui_rect& visible) = 0;

    gui_widget* widget() const { return m_widget; }

private:
    gui_widget* m_widget;
};

// Asked every frame instead of a background's own colour.
class gui_color_source {
public:
    virtual ~gui_color_source() = default;
    virtual std::int32_t color_index() = 0;
    virtual float alpha() = 0;
};

class gui_decorator_focus_ring : public gui_decorator {
public:
    // always 1: drawn every frame; 0: only while the widget holds the focus.
    gui_decorator_focus_ring(gui_widget* widget, const std::string& image, std::int32_t always)
        : gui_decorator(widget), m_image(image), m_always(always)
    {
    }
    void draw_behind(OGL_draw_batcher*, float, const gui_rect&, const gui_rect&) override {}
    void draw_in_front(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect, const gui_rect& visible) override;
    const std::string& image() const { return m_image; }
    std::int32_t always() const { return m_always; }

private:
    std::string m_image;
    std::int32_t m_always;
};

class gui_decorator_solid_bkgnd : public gui_decorator {
public:
    gui_decorator_solid_bkgnd(gui_widget* widget, std::int32_t color_index, float alpha,
                              gui_color_source* source = nullptr)
        : gui_decorator(widget), m_alpha(alpha), m_source(source), m_color_index(color_index)
    {
    }
    void draw_behind(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect, const gui_rect& visible) override;
    void draw_in_front(OGL_draw_batcher*, float, const gui_rect&, const gui_rect&) override {}
    std::int32_t color_index() const { return m_source ? m_source->color_index() : m_color_index; }
    float alpha() const { return m_source ? m_source->alpha() : m_alpha; }
    void set_alpha(float alpha) { m_alpha = alpha; }

private:
    float m_alpha;
    gui_color_source* m_source;
    std::int32_t m_color_index;
};

class gui_decorator_rounded_solid_bkgnd : public gui_decorator {
public:
    gui_decorator_rounded_solid_bkgnd(gui_widget* widget, std::int32_t radius, std::int32_t color_index, float alpha,
                                      gui_color_source* source = nullptr)
        : gui_decorator(widget), m_radius(radius), m_color_index(color_index), m_alpha(alpha), m_source(source)
    {
    }
    void draw_behind(OGL_draw_batcher* batcher, float alpha, const gui_rect& rect, const gui_rect& visible) override;
    void draw_in_front(OGL_draw_batcher*, float, const gui_rect&, const gui_rect&) override {}
    // The radius drawn on a widget rectangle: 0 when negative, never more than half the smaller
    // side (a larger one folds the fan over itself), and independent of any clip.
    std::int32_t drawn_radius(const gui_rect& rect) const;
    std::int32_t radius() const { return m_radius; }
    std::int32_t color_index() const { return m_source ? m_source->color_index() : m_color_index; }
    float alpha() const { return m_source ? m_source->alpha() : m_alpha; }

private:
    std::int32_t m_radius;
    std::int32_t m_color_index;
    float m_alpha;
    gui_color_source* m_source;
};

// The focus image drawn into a rectangle grown by a margin (below 1: the default 2), clamped to
// the union of all windows; nothing for an empty name.
constexpr int GUI_default_focus_margin = 2;
void GUI_draw_focus_ring(OGL_draw_batcher* batcher, const gui_rect& rect, const std::string& image, int margin);
// The same around the widget's rectangle, only while it holds the keyboard focus.
void GUI_draw_focus_ring_if_focused(OGL_draw_batcher* batcher, const gui_widget* widget, const std::string& image);
