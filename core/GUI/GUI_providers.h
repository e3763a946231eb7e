#pragma once
// The questions widgets ask about their data, keyed by widget id. Widgets hold no program data:
// a controller (or a two-way binding) answers for them.
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <string>

class UTL_listener;

class gui_text_provider {
public:
    virtual ~gui_text_provider() = default;
    virtual void get_text(std::int32_t id, std::string& out) = 0;
    virtual bool set_text(std::int32_t id, const std::string& text) = 0;
    // An edit field takes the focus only when this answers true.
    virtual bool is_editable(std::int32_t id) = 0;
    virtual void add_text_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                                   std::uint64_t word2) = 0;
};

class gui_controls_provider {
public:
    virtual ~gui_controls_provider() = default;
    virtual void get_range(std::int32_t id, float& minimum, float& maximum) = 0;
    virtual float get_value(std::int32_t id) = 0;
    virtual void set_value(std::int32_t id, float value) = 0;
    virtual bool is_enabled(std::int32_t id) = 0;
    // Around a drag.
    virtual void begin_change(std::int32_t id) = 0;
    virtual void end_change(std::int32_t id) = 0;
    // 0 means continuous.
    virtual float get_step(std::int32_t id) = 0;
    virtual void add_control_listener(std::int32_t id, UTL_listener* listener, std::uint64_t word1,
                                      std::uint64_t word2) = 0;
};

class gui_radio_button_provider {
public:
    virtual ~gui_radio_button_provider() = default;
    virtual bool is_choice_enabled(std::int32_t group, std::int32_t choice) = 0;
    virtual void select(std::int32_t group, std::int32_t choice) = 0;
    // -1 for none.
    virtual std::int32_t get_selection(std::int32_t group) = 0;
};

class gui_dropdown_provider {
public:
    virtual ~gui_dropdown_provider() = default;
    virtual std::int32_t item_count(std::int32_t id) = 0;
    virtual std::string item_text(std::int32_t id, std::int32_t index) = 0;
    // A separator row: a line, never chosen. By default the item text "-" alone makes one.
    virtual bool is_separator(std::int32_t id, std::int32_t index) { return item_text(id, index) == "-"; }
    virtual std::int32_t item_value(std::int32_t id, std::int32_t index) { return index; }
    virtual void set_selection(std::int32_t id, std::int32_t index) = 0;
    virtual std::int32_t get_selection(std::int32_t id) = 0;
    // The dropdown rebuilds its rows when this answers true.
    virtual bool items_changed(std::int32_t id) = 0;
    // A disabled dropdown is drawn dimmed and does not open.
    virtual bool is_enabled(std::int32_t id) { return true; }
};

class gui_command_provider {
public:
    virtual ~gui_command_provider() = default;
    virtual void execute(std::int32_t command) = 0;
    virtual bool is_enabled(std::int32_t command) = 0;
};

// An image cut into a grid; one cell is shown.
class gui_image_provider {
public:
    virtual ~gui_image_provider() = default;
    virtual void get_image_name(std::int32_t id, std::string& out) = 0;
    virtual void get_image_rect(std::int32_t id, std::int32_t& column, std::int32_t& row, std::int32_t& columns,
                                std::int32_t& rows);
};

// One text whatever the id.
class gui_simple_text_provider : public gui_text_provider {
public:
    explicit gui_simple_text_provider(std::string text) : m_text(std::move(text)) {}
    void get_text(std::int32_t, std::string& out) override { out = m_text; }
    bool set_text(std::int32_t, const std::string&) override { return true; }
    bool is_editable(std::int32_t) override { return false; }
    void add_text_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}

private:
    std::string m_text;
};

// One image name whatever the id.
class gui_simple_image_provider : public gui_image_provider {
public:
    explicit gui_simple_image_provider(std::string name) : m_name(std::move(name)) {}
    void get_image_name(std::int32_t, std::string& out) override { out = m_name; }

private:
    std::string m_name;
};

// Receives the mouse events of a mouse catcher widget.
class gui_mouse_catcher_provider {
public:
    virtual ~gui_mouse_catcher_provider() = default;
    virtual gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t click_count) = 0;
    virtual gui_mouse_result mouse_drag(float x, float y, std::int32_t button) = 0;
    virtual void mouse_up(float x, float y, std::int32_t button) = 0;
    virtual void mouse_cancel(std::int32_t button) = 0;
    virtual gui_mouse_result mouse_wheel(float x, float y, std::int32_t clicks) { return GUI_DECLINED; }
    virtual gui_mouse_result mouse_other(float x, float y, std::int32_t clicks) { return GUI_DECLINED; }
    virtual bool allows_gesture(std::int32_t gesture) { return true; }
};

// Swallows everything, so nothing beneath a popup or a dropdown list reacts.
class gui_mouse_catcher_provider_perpetual_denier : public gui_mouse_catcher_provider {
public:
    gui_mouse_result mouse_down(float, float, std::int32_t, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result mouse_drag(float, float, std::int32_t) override { return GUI_TAKEN; }
    void mouse_up(float, float, std::int32_t) override {}
    void mouse_cancel(std::int32_t) override {}
    gui_mouse_result mouse_wheel(float, float, std::int32_t) override { return GUI_TAKEN; }
    gui_mouse_result mouse_other(float, float, std::int32_t) override { return GUI_TAKEN; }
    bool allows_gesture(std::int32_t) override { return false; }

    // The one process-wide denier.
    static gui_mouse_catcher_provider_perpetual_denier& instance();
};
