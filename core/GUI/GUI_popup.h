#pragma once
// The base of the installer's popup dialogs: a rounded panel with a title row, the content a
// subclass builds, and a strip with up to two buttons, cancel (-1023) and confirm (-1024).
// Escape answers with cancel, Return and the keypad's Enter with confirm, while that button exists
// and is enabled. A button closes the popup first and then sends its postcard to the listener or
// runs its callback, which runs while the popup still exists (it is deleted in a later idle pass).
//
// Open it with STYLE_begin_popup_window. A subclass constructor ends with build_layout, after
// its own fields are set.
#include "core/GUI/GUI_controller.h"
#include "messaging/UTL_broadcaster.h"

#include <cstdint>
#include <functional>
#include <string>

class gui_layout_builder;

enum : std::int32_t {
    POPUP_CONFIRM_ID = -1024,
    POPUP_CANCEL_ID = -1023,
    POPUP_TITLE_ID = -1022,
    POPUP_INNER_PACKER_ID = -1021,
};

class popup_widget_controller : public gui_layout_widget_controller {
public:
    // Texts come translated. The listener (may be null) receives (confirm_word1, confirm_word2)
    // or (cancel_word1, cancel_word2).
    popup_widget_controller(const std::string& title, const std::string& confirm_text, const std::string& cancel_text,
                            UTL_listener* listener, std::uint64_t confirm_word1, std::uint64_t confirm_word2,
                            std::uint64_t cancel_word1, std::uint64_t cancel_word2);

    // The same with a callback per button; either may be empty.
    popup_widget_controller(const std::string& title, const std::string& confirm_text, const std::string& cancel_text,
                            std::function<void()> on_confirm, std::function<void()> on_cancel);

    // Closes the popup's window with its animation and queues the popup for deletion; without a
    // window the popup queues itself.
    virtual void close();
    virtual void build_content(gui_layout_builder& b) = 0;
    // Widgets at the left of the button strip.
    virtual void build_footer(gui_layout_builder& b) {}
    // Widgets at the right of the title.
    virtual void build_header(gui_layout_builder& b) {}
    virtual std::string title_text() { return m_title; }
    virtual std::string ok_text() { return m_confirm_text; }
    virtual bool ok_enabled() { return true; }
    virtual std::string cancel_text() { return m_cancel_text; }
    virtual bool cancel_enabled() { return !cancel_text().empty(); }

    // gui_widget_controller
    void on_activate() override;
    // Tab cycles inside the popup even when it is some controller's child.
    bool is_top_level() const override { return true; }
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void get_text(std::int32_t id, std::string& out) override;
    bool is_enabled(std::int32_t id) override;
    void execute(std::int32_t command) override;

    // Builds the frame around the content and installs it as the root widget.
    void build_layout(bool without_header);

    bool has_confirm_button() const
    {
        return !m_confirm_text.empty() || !m_confirm.is_empty() || static_cast<bool>(m_on_confirm);
    }
    bool has_cancel_button() const { return !m_cancel_text.empty(); }

private:
    UTL_postcard m_confirm;
    UTL_postcard m_cancel;
    std::function<void()> m_on_confirm;
    std::function<void()> m_on_cancel;
    std::string m_title;
    std::string m_cancel_text;
    std::string m_confirm_text;
};
