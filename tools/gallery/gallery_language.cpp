// The language dialog of a first start, filling the window as the program shows it; its radio
// buttons switch the run's language and "Set Language" is answered.
#include "tools/gallery/gallery_pages.h"

#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/ui/macibm_language_wc.h"
#include "translation/TRN_languages.h"

#include <memory>

namespace {

// Holds the dialog's controller while its tree lies under the page.
class language_host : public gui_widget {
public:
    language_host(gui_widget* parent, gui_rect r)
        : gui_widget(parent, 0), m_dialog(std::make_unique<macibm_language_wc>(&m_dismissed))
    {
        set_bounds(r);
        m_dialog->root_widget()->set_parent(this);
        m_dialog->root_widget()->layout(r);
    }
    ~language_host() override { m_dialog.reset(); }

private:
    unsigned char m_dismissed = 0;
    std::unique_ptr<macibm_language_wc> m_dialog;
};

}  // namespace

void gallery_build_language(gui_widget* page, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& batcher = OGL_batcher();
    if (!batcher.is_ready()) batcher.init(1048576, 16384);
    // As a first start shows it: English chosen for the moment.
    if (TRN_shell_language() < 0) TRN_set_shell_language(0);
    new language_host(page, {0, 0, width, height});
}
