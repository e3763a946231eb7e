#include "app/Installer-f/screens/ins_ui_pick_install.h"

#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_engine_state.h"
#include "translation/TRN_translate.h"

namespace {

constexpr std::int32_t k_report_style = 7;
// Letters, digits, space, "+" and "-": a name that every file system takes.
constexpr std::int32_t k_name_keys = 1;

}  // namespace

ins_ui_pick_install::ins_ui_pick_install(INS_engine_state& engine, std::string* folder, std::string* name,
                                         const INS_install_texts& texts, const UTL_postcard& on_change,
                                         INS_folder_picker picker)
    : gui_layout_widget_controller("Installation location picker WC"), m_on_change(on_change), m_engine(engine),
      m_folder(folder), m_name(name), m_last_name(*name), m_last_folder(*folder), m_texts(texts),
      m_pick_folder(picker ? std::move(picker) : INS_system_folder_picker())
{
    update_space_report();
    build();
}

namespace {

std::string native(std::string path)
{
    FILE_to_native_path(path);
    return path;
}

}  // namespace

void ins_ui_pick_install::build()
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Installation location packer");
    b.pack_bottom();
    b.add_provider_label(bind_string(&m_space_report), k_report_style);
    b.pack_fill();
    STYLE_add_file_name_field(b, TRN_translate("Installation Name"), k_name, k_folder,
                              TRN_translate("Change Destination"), k_change_destination, k_name_keys);
    b.bind_text(
        k_name, [this] { return native(*m_name); }, [this](const std::string& text) { return set_name(text); });
    b.bind_text(k_folder, [this] { return native(*m_folder); });
    b.on_click(k_change_destination, [this] { change_destination(); });
    b.end_container();
    b.install_root();
}

void ins_ui_pick_install::update_space_report()
{
    m_space_report = INS_format_disk_space_report(m_engine, *m_folder + *m_name, m_texts.enough, m_texts.not_enough);
    m_reported_totals = {m_engine.m_totals.m_download_kib, m_engine.m_totals.m_disk_kib};
}

void ins_ui_pick_install::per_frame_update()
{
    // The step counts what the installation needs after it has validated a change, a frame after
    // the screen told it: the report follows the new figures.
    const std::pair<double, double> totals{m_engine.m_totals.m_download_kib, m_engine.m_totals.m_disk_kib};
    if (totals != m_reported_totals) update_space_report();
    if (*m_name == m_last_name && *m_folder == m_last_folder) return;
    m_last_name = *m_name;
    m_last_folder = *m_folder;
    update_space_report();
    m_on_change.send();
}

bool ins_ui_pick_install::set_name(const std::string& text)
{
    *m_name = text;
    FILE_normalize_path(*m_name);
    return true;
}

void ins_ui_pick_install::change_destination()
{
    // The folder shown is the new installation's parent: the picker opens there, or at the nearest
    // folder above it that exists.
    const std::string start = INS_nearest_existing_folder(*m_folder, FILE_get_special_folder(FILE_FOLDER_HOME));
    std::optional<std::string> chosen = m_pick_folder(TRN_translate("Select Destination"), m_texts.folder_prompt,
                                                      TRN_translate("Select"), start);
    if (!chosen || chosen->empty()) return;
    *m_folder = *chosen;
    // Every stored folder ends with "/", whatever the chooser answered.
    if (m_folder->back() != '/') *m_folder += '/';
    update_space_report();
    m_on_change.send();
    m_last_folder = *m_folder;
}
