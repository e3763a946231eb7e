/*
 * Runs the installer's settings popup for the target system, the language and the network proxy.
 * Each control applies its change as soon as it is used, so nothing waits for the popup to close.
 * The dropdown writes to the engine, a language goes to the translation layer and the preferences,
 * and proxy text stays in the popup while only text without credentials is stored. The free
 * functions hold the rules for dropdown rows, language columns and proxy text and need no popup.
 */
#include "app/Installer-f/screens/ins_ui_settings.h"

#include "core/GUI/GUI_floating_window.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_types.h"
#include "core/installer/INS_engine_state.h"
#include "core/sockets/UTL_http.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/pref_groups.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <algorithm>

namespace {

constexpr std::int32_t k_body_style = 7;
constexpr std::int32_t k_radio_style = 0;
constexpr std::int32_t k_width = 600;
// Room for the restart notice and the proxy notice together below the languages.
constexpr std::int32_t k_height = 390;

// The order of the table is the order of the dropdown; the platform number is what the engine
// stores and has no tie to the row.
struct os_item {
    const char* text;
    std::int32_t platform;
};
// Product names of the systems: the same in every language.
constexpr std::array<os_item, 3> k_os_items = {{{"Windows", 2}, {"macOS", 1}, {"Linux", 3}}};

}  // namespace

// Row 0 gives platform 2, and a row outside the table gives -1, which set_selection takes as
// "change nothing".
std::int32_t INS_settings_os_for_item(std::int32_t item)
{
    return item >= 0 && item < static_cast<std::int32_t>(k_os_items.size()) ? k_os_items[item].platform : -1;
}

// The reverse lookup: platform 3 gives row 2. A platform that is not in the table leaves the
// dropdown with nothing selected.
std::int32_t INS_settings_item_for_os(std::int32_t os)
{
    for (std::size_t i = 0; i < k_os_items.size(); ++i)
        if (k_os_items[i].platform == os) return static_cast<std::int32_t>(i);
    return ins_ui_settings::k_none_selected;
}

std::array<std::pair<int, int>, 3> INS_language_columns(int n)
{
    // Rounds up, so the first columns fill first. Ten languages give k = 4 and the half-open
    // ranges 0 to 4, 4 to 8 and 8 to 10. With four languages k is 2 and the last range is 4 to 4,
    // an empty column; the clamps to n keep every range inside the list.
    const int k = (n + 2) / 3;
    std::array<std::pair<int, int>, 3> columns;
    for (int c = 0; c < 3; ++c) columns[c] = {std::min(c * k, n), std::min((c + 1) * k, n)};
    return columns;
}

bool INS_proxy_has_credentials(const std::string& proxy)
{
    std::size_t start = proxy.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const std::size_t end = proxy.find('/', start);
    // find gives npos, the largest value, when there is no match. Without a slash any "@" lies
    // below end and counts; without an "@" the comparison is false whatever end is.
    return proxy.find('@', start) < end;
}

ins_ui_settings::ins_ui_settings(INS_engine_state& engine)
    : popup_widget_controller(TRN_translate("INSTALLER SETTINGS"), TRN_translate("Done"), "", nullptr, nullptr),
      m_engine(engine)
{
    // The proxy field shows m_proxy_text through its binding, so the present setting is read into
    // it before the layout is built.
    UTL_http_get_proxy(m_proxy_text);
    build_layout(false);
}

void ins_ui_settings::open(INS_engine_state& engine) { open(new ins_ui_settings(engine)); }

// Takes a popup that is already made; nothing here keeps or deletes the pointer once the window
// has it.
void ins_ui_settings::open(ins_ui_settings* popup)
{
    STYLE_begin_popup_window(popup, k_width, k_height, GUI_LAYER_MODAL);
}

void ins_ui_settings::build_content(gui_layout_builder& b)
{
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Installer settings popup inner container");
    b.set_padding_and_spacing(0, 0, 0, 0, 8);
    STYLE_add_dropdown(b, TRN_translate("Operating system to download Talvor for"), k_os_dropdown, 60);
    b.add_label(TRN_translate("This can be useful if you want to install Talvor on this computer and copy the entire "
                              "Talvor folder to another computer (maybe one without a disc drive or internet access)."),
                k_body_style);
    b.set_label_wrap(true);
    b.add_flexible_spacer();

    const std::vector<int> languages = TRN_available_languages();
    b.begin_weighted_row(GUI_ALIGN_TOP, "Languages hdiv");
    b.set_padding_and_spacing(0, 0, 0, 0, 8);
    for (const auto& [begin, end] : INS_language_columns(static_cast<int>(languages.size()))) {
        b.set_next_weight(33);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Languages radio column");
        b.set_padding_and_spacing(0, 0, 0, 0, 4);
        // The choice is the language's own index plus k_first_language_choice, not its place in
        // this list. select and get_selection use the same offset, so all three must change
        // together.
        for (int i = begin; i < end; ++i)
            b.add_radio_button(TRN_language_display_name(languages[i]), k_language_group,
                               languages[i] + k_first_language_choice, k_radio_style, "focus_res_radio.png");
        b.end_container();
    }
    b.end_container();

    // A switcher with a single child serves as a show-or-hide box: its own id as value shows the
    // child, and -1 matches none. Choosing the loaded language again makes the notice go away.
    b.add_switcher(k_restart_notice);
    b.add_label(TRN_translate("Restart the installer to apply changes."), k_body_style);
    b.set_last_id(k_restart_notice);
    b.end_container();
    b.bind(k_restart_notice,
           [] { return TRN_shell_language() == TRN_loaded_language_index() ? -1.0f : float(k_restart_notice); }, {});
    b.add_flexible_spacer();

    // A box narrow enough to leave room for a long heading (Japanese) beside it.
    STYLE_add_editable_text(b, TRN_translate("Network proxy host"), "", k_proxy, 32, false, true);
    b.bind_text(
        k_proxy, [this] { return m_proxy_text; }, [this](const std::string& text) { return set_proxy(text); });
    // Works like the restart notice, driven by m_proxy_refused, which set_proxy sets anew for each
    // text it gets.
    b.add_switcher(k_proxy_refused);
    b.add_label(TRN_translate("A proxy user name or password cannot be kept. Enter only the host and its port, for "
                              "example proxy.example.com:8080."),
                k_body_style);
    b.set_label_wrap(true);
    b.set_last_id(k_proxy_refused);
    b.end_container();
    b.bind(k_proxy_refused, [this] { return m_proxy_refused ? float(k_proxy_refused) : -1.0f; }, {});
    b.end_container();
}

bool ins_ui_settings::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    // No cancel button, so Escape closes the popup itself; the changes are live already.
    if ((flags & GUI_KEY_DOWN) && virtual_key == ZORM_VK_ESCAPE) {
        close();
        return true;
    }
    // All other keys keep the popup's usual handling.
    return popup_widget_controller::handle_key(character, virtual_key, flags);
}

bool ins_ui_settings::set_proxy(const std::string& text)
{
    // Refused text is kept as well, so the field still shows what was typed and the user can
    // correct it. For "user:pw@host:80" the stored value is empty and the result is false.
    m_proxy_text = text;
    m_proxy_refused = INS_proxy_has_credentials(text);
    // A refused text sets no proxy at all rather than the half of it typed before the "@". The
    // user's text, an emptied one too, is what the save stores.
    static_cast<void>(pref_set_installer_value("_proxy_host", m_proxy_refused ? std::string() : text));
    return !m_proxy_refused;
}

void ins_ui_settings::select(std::int32_t group, std::int32_t choice)
{
    if (group != k_language_group) return GUI_report_unknown_id(get_debug_name(), "select", group);
    const int language = choice - k_first_language_choice;
    // get_selection and the restart notice both read the shell language back, so they follow this
    // call without a copy kept in the popup.
    TRN_set_shell_language(language);
    // The user's own choice, as an answer to the language question is: stored at once in a run
    // that saves its preferences; an automated run leaves the file as it was.
    static_cast<void>(pref_store_chosen_language(language, MACIBM_run_unattended()));
}

std::int32_t ins_ui_settings::get_selection(std::int32_t id)
{
    if (id == k_os_dropdown) return INS_settings_item_for_os(m_engine.m_target_platform);
    if (id == k_language_group) return TRN_shell_language() + k_first_language_choice;
    return -1;
}

std::int32_t ins_ui_settings::item_count(std::int32_t id)
{
    // A count of 0 for other ids also makes item_text answer them with an empty string, since no
    // index is below 0 and valid at once.
    return id == k_os_dropdown ? static_cast<std::int32_t>(k_os_items.size()) : 0;
}

std::string ins_ui_settings::item_text(std::int32_t id, std::int32_t index)
{
    return index >= 0 && index < item_count(id) ? k_os_items[index].text : "";
}

void ins_ui_settings::set_selection(std::int32_t id, std::int32_t index)
{
    if (id != k_os_dropdown) return GUI_report_unknown_id(get_debug_name(), "set_selection", id);
    // An index outside the table gives -1 and leaves the engine's platform unchanged.
    const std::int32_t os = INS_settings_os_for_item(index);
    if (os >= 0) m_engine.m_target_platform = os;
}
