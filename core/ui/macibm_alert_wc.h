#pragma once
// The alert dialog "BE ADVISED": up to five text rows, an optional link behind "Learn More" and
// one main button whose caption is "Understood" unless the report names another. Any button,
// and Return, keypad Enter or Escape, resets the dialog and sets the dismissed flag it was
// given; but "Learn More" without a program to open the page keeps the dialog up and shows the
// address in place of the button. Main thread only.
#include "core/GUI/GUI_controller.h"
#include "core/ui/MACIBM_alert.h"

#include <cstdint>
#include <optional>
#include <string>

// Raised over a screen, it keeps that screen drawn, dimmed, under it (its backdrop).
class macibm_alert_wc : public gui_synchronous_widget_controller {
public:
    // Command and text ids of the dialog.
    enum : std::int32_t { k_main_button = 0, k_learn_more = 1, k_first_line = 2, k_location_line = 6 };

    // dismissed must outlive the controller.
    explicit macibm_alert_wc(unsigned char* dismissed);

    // Takes the report's rows, link and button caption (a button line without its brackets, at
    // most 199 bytes).
    void set_lines(const macibm_alert_record& record);
    // No rows, no link, the caption "Understood" in the current language.
    void reset();

    const std::string& caption() const { return m_caption; }
    bool has_link() const { return m_link.has_value(); }

    void get_text(std::int32_t id, std::string& out) override;
    // Every id: 1 while a link is set (it shows "Learn More").
    float get_value(std::int32_t id) override;
    void execute(std::int32_t command) override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void on_activate() override;
    // Closing the window dismisses it as its main button does.
    gui_close_taken answer_close() override;

private:
    void build();

    unsigned char* m_dismissed;
    // The row of a plain fourth line, which a report with a link leaves empty.
    static constexpr int k_plain_row = 3;
    std::optional<std::string> m_rows[5];  // ids 2 to 6; none = the row keeps what it had
    std::optional<std::string> m_link;
    std::string m_caption;  // at most 199 bytes
};
