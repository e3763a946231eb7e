/*
 * Turns a failure code into advice when the download server's own file is at fault. The address is
 * judged before the code, so the same code from a disc or from the server list gives "".
 */
#include "app/Installer-f/texts/INS_server_file_advice.h"

#include "app/Installer-f/ins_tasks/INS_records.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/installer/UTL_installer.h"
#include "translation/TRN_translate.h"

namespace {

bool from_download_server(const std::string& url)
{
    const bool web = url.starts_with("http://") || url.starts_with("https://");
    // The path is looked for anywhere in the address, so the list is recognised whatever host
    // serves it.
    return web && url.find(INS_server_list_url_path) == std::string::npos;
}

}  // namespace

std::string INS_server_file_advice(UTL_err_code code, const std::string& url)
{
    if (!from_download_server(url)) return {};
    if (INS_is_damaged_unit_error(code))
        return TRN_translate("The files on the download server are damaged: try again later, or with another server.");
    if (code == UTL_make_err(UTL_ERR_HTTP, 404))
        return TRN_translate(
            "A file of this release is missing on the download server: try again later, or with "
            "another server.");
    if (code == INS_ERR_TOO_LONG)
        return TRN_translate(
            "The download server sends a file larger than the release lists: try again later, or "
            "with another server.");
    // Empty tells the caller that there is nothing to add about the server.
    return {};
}
