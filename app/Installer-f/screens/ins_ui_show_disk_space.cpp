/*
 * Keeps a wrapped label's text in step with the engine's install folder and totals. The
 * constructor binds the label to a member string, so the per-frame update only has to replace that
 * string. Each frame compares the current inputs with those of the last reading; a difference, or
 * the end of the refresh interval, leads to a new reading of the volume.
 */
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"

ins_ui_show_disk_space::ins_ui_show_disk_space(INS_engine_state& engine, const std::string& enough,
                                               const std::string& not_enough)
    : gui_widget_controller("Support btn"), m_engine(engine), m_enough(enough), m_not_enough(not_enough)
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_row_with_padding(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, 0, 0, 0, 8, 0, "Support btn frame");
    b.add_provider_label(bind_string(&m_report, [](const std::string&) { return true; }), 7);
    b.set_label_wrap(true);
    b.end_container();
    b.install_root();
}

ins_ui_show_disk_space::inputs ins_ui_show_disk_space::current_inputs() const
{
    return {m_engine.m_install_folder, m_engine.m_totals.m_disk_kib, m_engine.m_totals.m_download_kib,
            m_engine.m_directory_fetch_rate};
}

void ins_ui_show_disk_space::per_frame_update()
{
    inputs now = current_inputs();
    const bool changed = !(now == m_last);
    // A change skips the counter. After a reading sets it to 0, frames 1 to 59 without a change
    // return here and the 60th reads the volume again.
    if (!changed && ++m_frames_since_reading < k_refresh_frames) return;
    if (changed && now.disk_kib == 0) {
        // An installation with nothing to fetch is compared once per change, not once per frame.
        INS_compute_update_totals(m_engine);
        // Taken again so that m_last holds the totals just computed; otherwise the next frame
        // would take them for another change.
        now = current_inputs();
    }
    m_last = now;
    m_frames_since_reading = 0;
    INS_disk_space space;
    const bool has_space = INS_get_disk_space(now.folder, space);
    if (!changed && has_space == m_has_space && space.total_bytes == m_space.total_bytes &&
        space.free_bytes == m_space.free_bytes)
        return;
    m_has_space = has_space;
    m_space = space;
    m_report = has_space ? INS_format_disk_space_report(m_engine, space, m_enough, m_not_enough) : std::string();
}
