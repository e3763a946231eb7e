/*
 * Builds the frame shared by popups and turns their keys and commands into one answer.
 * build_layout nests a mouse catcher, a rounded box and a packer, and calls the subclass hooks for
 * header, footer and content on the way. Texts and enabled states are fetched by id through
 * get_text and is_enabled, which pass the question on to virtual getters. Return and Escape end in
 * execute, which closes the popup first and only then sends the stored postcard and runs the
 * callback.
 */
#include "core/GUI/GUI_popup.h"

#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"

popup_widget_controller::popup_widget_controller(const std::string& title, const std::string& confirm_text,
                                                 const std::string& cancel_text, UTL_listener* listener,
                                                 std::uint64_t confirm_word1, std::uint64_t confirm_word2,
                                                 std::uint64_t cancel_word1, std::uint64_t cancel_word2)
    : gui_layout_widget_controller(title), m_confirm(listener, confirm_word1, confirm_word2),
      m_cancel(listener, cancel_word1, cancel_word2), m_title(title), m_cancel_text(cancel_text),
      m_confirm_text(confirm_text)
{
}

// A delegating constructor may not initialize members itself, so the callbacks are assigned in the
// body. has_confirm_button reads m_on_confirm, so build_layout must not run before this is
// finished.
popup_widget_controller::popup_widget_controller(const std::string& title, const std::string& confirm_text,
                                                 const std::string& cancel_text, std::function<void()> on_confirm,
                                                 std::function<void()> on_cancel)
    : popup_widget_controller(title, confirm_text, cancel_text, nullptr, 0, 0, 0, 0)
{
    m_on_confirm = std::move(on_confirm);
    m_on_cancel = std::move(on_cancel);
}

void popup_widget_controller::close()
{
    auto* window = dynamic_cast<gui_floating_window_controller*>(parent_controller());
    // A popup that its manager does not list, or that has no floating window as parent, takes the
    // path below and queues its own deletion.
    if (window && window->manager() && window->manager()->has_window(this)) {
        window->manager()->close_window(this, true);
        return;
    }
    destroy_later();
}

void popup_widget_controller::on_activate()
{
    // The ring starts on the confirm button, which Return presses.
    gui_widget* confirm = find_widget(POPUP_CONFIRM_ID);
    // Without a confirm button, or when that button refuses the focus, the popup takes the focus
    // itself.
    if (!confirm || !GUI_take_focus(confirm)) GUI_take_focus(this);
}

bool popup_widget_controller::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    if (!(flags & GUI_KEY_DOWN)) return gui_layout_widget_controller::handle_key(character, virtual_key, flags);
    if (virtual_key == ZORM_VK_ESCAPE) {
        // A missing or disabled button leaves the key unanswered, and the base class is not asked
        // either. With an empty cancel text no cancel button is built, so Escape returns false
        // here even if a cancel callback was given.
        if (!find_widget(POPUP_CANCEL_ID) || !cancel_enabled()) return false;
        execute(POPUP_CANCEL_ID);
        return true;
    }
    if (virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER || virtual_key == ZORM_VK_NUMPAD_ENT) {
        if (!find_widget(POPUP_CONFIRM_ID) || !ok_enabled()) return false;
        execute(POPUP_CONFIRM_ID);
        return true;
    }
    // Tab still moves the focus within the popup.
    return gui_layout_widget_controller::handle_key(character, virtual_key, flags);
}

void popup_widget_controller::get_text(std::int32_t id, std::string& out)
{
    if (id == POPUP_CONFIRM_ID) out = ok_text();
    else if (id == POPUP_CANCEL_ID) out = cancel_text();
    else if (id == POPUP_TITLE_ID) out = title_text();
    else gui_layout_widget_controller::get_text(id, out);
}

bool popup_widget_controller::is_enabled(std::int32_t id)
{
    if (id == POPUP_CONFIRM_ID) return ok_enabled();
    if (id == POPUP_CANCEL_ID) return cancel_enabled();
    return true;
}

// The members are still read after close, so an override of close must not delete the popup at
// once. The enabled state is not tested here; handle_key does that before it calls.
void popup_widget_controller::execute(std::int32_t command)
{
    if (command == POPUP_CONFIRM_ID) {
        close();
        m_confirm.send();
        if (m_on_confirm) m_on_confirm();
    } else if (command == POPUP_CANCEL_ID) {
        close();
        m_cancel.send();
        if (m_on_cancel) m_on_cancel();
    }
}

// Calls virtual hooks, one of them pure, so it belongs in the subclass constructor and not in this
// class's own. Each hook must close the containers it opens, or the end_container calls here would
// close the wrong ones.
void popup_widget_controller::build_layout(bool without_header)
{
    gui_layout_builder b = STYLE_init_builder(this);
    // A press that no widget of the popup takes goes nowhere.
    b.add_mouse_catcher(&gui_mouse_catcher_provider_perpetual_denier::instance());
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "");
    b.set_padding(16, 16, 16, 8);
    b.add_rounded_background(8, without_header ? 42 : 43, 1.0f);

    b.begin_packer("Popup WC inner packer");
    b.set_last_id(POPUP_INNER_PACKER_ID);
    b.pack_top();
    // Without a header there is no title widget, and build_header is not called.
    if (without_header) {
        b.add_vertical_gap(8);
    } else {
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Block header");
        b.set_padding(0, 0, 0, 8);
        b.begin_packer("Top of popup window packer");
        b.pack_left();
        b.begin_row_with_padding(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, 0, 0, 8, 0, 0, "Popup window title frame");
        b.add_bound_label(POPUP_TITLE_ID, STYLE_HEADER_TEXT);
        b.set_label_alignment(0);
        b.set_label_wrap(false);
        b.end_container();
        b.pack_fill();
        build_header(b);
        b.end_container();
        b.add_image_placard("separator_hor_tight.png");
        b.add_vertical_gap(8);
        b.end_container();
    }

    // The strip comes before the content because packer children take their space in order: a
    // filling child placed first would leave it nothing.
    b.pack_bottom();
    b.begin_packer("Bottom of screen packer");
    // The confirm button appears for a text, a postcard or a callback, the cancel button for a
    // text alone. With neither, the footer still gets its place in the strip.
    if (has_confirm_button() || has_cancel_button()) {
        b.pack_right();
        b.begin_row_with_padding(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, 16, 0, 0, 0, 16, "");
        if (has_cancel_button()) {
            STYLE_add_tertiary_button_disableable(b, POPUP_CANCEL_ID, true);
            b.set_last_button_width_and_margin(60, 16);
            b.set_last_focus_image("focus_res_tertiary_glow_only.png");
        }
        if (has_confirm_button()) {
            STYLE_add_minor_button_disableable(b, POPUP_CONFIRM_ID, true, 15, 10);
            b.set_last_button_width_and_margin(60, 16);
            b.set_last_focus_image("focus_res_minor.png");
            b.set_last_button_default();
        }
        b.end_container();
    }
    b.pack_fill();
    build_footer(b);
    b.end_container();
    b.add_vertical_gap(8);
    b.add_image_placard("separator_hor_tight.png");
    b.add_vertical_gap(8);

    b.pack_fill();
    build_content(b);
    b.end_container();  // inner packer
    b.end_container();  // box row
    b.end_container();  // mouse catcher
    b.install_root();
}
