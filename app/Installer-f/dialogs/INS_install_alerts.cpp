/*
 * Runs alert, browser page and quit request in a row without testing a result, so the quit is
 * requested however the alert was closed.
 */
#include "app/Installer-f/dialogs/INS_install_alerts.h"

#include "app/Installer-f/texts/INS_maker_pages.h"
#include "core/types/UTL_hooks.h"
#include "platform/QORVIS_main_loop.h"
#include "core/ui/MACIBM_alert.h"
#include "translation/TRN_translate.h"

void INS_show_installer_too_old_alert()
{
    MACIBM_alert(TRN_translate("This installer is too old; a newer one is available for download from ") +
                     INS_maker_domain + ".",
                 "", TRN_translate("Click the button below to get the newest installer."),
                 TRN_translate("[ Download Now ]"), 1, "app/Installer-f/utils", 168);
    MACIBM_open_link(INS_lookup_page_url("/_lookup_11_/new_full_installer_400.html"));
    // Only a request: the function still returns to its caller.
    QORVIS_request_quit();
}
