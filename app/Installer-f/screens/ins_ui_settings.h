#pragma once
// The installer's settings popup: the operating system whose files are downloaded (this run
// only), the installer's language (from the next start) and the network proxy host. It changes
// the process-wide settings while it is open; "Done" or Escape closes it.
#include "core/GUI/GUI_popup.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

struct INS_engine_state;

class ins_ui_settings : public popup_widget_controller {
public:
    enum : std::int32_t {
        k_os_dropdown = 0,
        k_language_group = 1,
        k_restart_notice = 3,  // switcher and its label
        k_proxy = 4,
        k_proxy_refused = 5,  // switcher and its label
        k_none_selected = 3,  // the dropdown's answer while no item matches
        k_first_language_choice = 2,
    };

    // engine: the engine's state, whose download platform the dropdown shows and sets.
    explicit ins_ui_settings(INS_engine_state& engine);

    // Opens a new popup over the main window, or the one given; it deletes itself when closed.
    static void open(INS_engine_state& engine);
    static void open(ins_ui_settings* popup);

    void build_content(gui_layout_builder& b) override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;

    bool is_choice_enabled(std::int32_t, std::int32_t) override { return true; }
    void select(std::int32_t group, std::int32_t choice) override;
    // Dropdown 0 answers its item; the language group its choice.
    std::int32_t get_selection(std::int32_t id) override;

    std::int32_t item_count(std::int32_t id) override;
    std::string item_text(std::int32_t id, std::int32_t index) override;
    bool is_separator(std::int32_t, std::int32_t) override { return false; }
    void set_selection(std::int32_t id, std::int32_t index) override;
    bool items_changed(std::int32_t) override { return false; }

private:
    // The proxy box: a host goes straight to the HTTP layer; a text that carries a user name or
    // password is refused (see INS_proxy_has_credentials).
    bool set_proxy(const std::string& text);

    // What the proxy box shows: the text as typed, also while it is refused, so typing goes on
    // undisturbed.
    std::string m_proxy_text;
    INS_engine_state& m_engine;
    bool m_proxy_refused = false;
};

// The download platform for a dropdown item (-1 for none), and the item for a platform (3, no
// item, for ALL or anything unknown).
std::int32_t INS_settings_os_for_item(std::int32_t item);
std::int32_t INS_settings_item_for_os(std::int32_t os);

// How n languages are dealt out over three columns: [begin, end) of each, in order.
std::array<std::pair<int, int>, 3> INS_language_columns(int n);

// Whether a proxy text names a user or a password ("user:secret@host", with or without a
// scheme). Such a text is refused: the proxy host is kept in the installer's preference file and
// copied into each new installation, where a password would lie in the clear.
bool INS_proxy_has_credentials(const std::string& proxy);
