#pragma once
// The disk-space report for the installation folder as one label: the volume's size and free
// space, what the installation needs, and whether that fits.
#include "core/GUI/GUI_controller.h"

#include "app/Installer-f/texts/INS_format.h"

#include <cstdint>
#include <string>

class ins_ui_show_disk_space : public gui_widget_controller {
public:
    // Frames between two readings of the volume while nothing else changes: other programs fill
    // and free the disk too.
    static constexpr int k_refresh_frames = 60;

    // Both texts arrive translated; the report is of the engine's folder and totals.
    ins_ui_show_disk_space(INS_engine_state& engine, const std::string& enough, const std::string& not_enough);

    // The report follows a change of the folder or of the totals in the same frame; the volume is
    // read again every k_refresh_frames frames. Nothing is recomputed in the frames between.
    void per_frame_update() override;

    const std::string& report() const { return m_report; }

private:
    struct inputs {
        std::string folder;
        double disk_kib = -1;
        double download_kib = -1;
        float fetch_rate = -1;
        bool operator==(const inputs&) const = default;
    };
    inputs current_inputs() const;

    INS_engine_state& m_engine;
    std::string m_enough;
    std::string m_not_enough;
    std::string m_report;
    inputs m_last;
    bool m_has_space = false;
    INS_disk_space m_space;
    int m_frames_since_reading = 0;
};
