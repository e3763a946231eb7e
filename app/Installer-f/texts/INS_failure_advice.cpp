#include "app/Installer-f/texts/INS_failure_advice.h"

#include "app/Installer-f/texts/INS_server_file_advice.h"
#include "app/Installer-f/utils/INS_answer_texts.h"
#include "core/sockets/UTL_http.h"
#include "translation/TRN_translate.h"

#include <cerrno>

namespace {

// The system's reason, in either family a file operation gives it.
bool is_errno(UTL_err_code code, int linux_errno)
{
    return code == UTL_err_from_errno_system(linux_errno) || code == UTL_err_from_errno(linux_errno);
}

}  // namespace

std::string INS_disk_refusal_advice(UTL_err_code code)
{
    // The path in the technical detail names the file: the release needs a folder there.
    if (is_errno(code, ENOTDIR))
        return TRN_translate(
            "A file stands where the release needs a folder of the same name: move that file elsewhere or "
            "remove it, then try again.");
    if (is_errno(code, EROFS))
        return TRN_translate(
            "The installation folder is on a disk that can only be read: mount that disk so it can be "
            "written, or use a folder on another disk, then try again.");
    return {};
}

std::string INS_failure_advice(INS_advice_reader reader, UTL_err_code code, const std::string& url)
{
    // A proxy's failure is the proxy's to mend, whatever the server behind it would have said.
    if (UTL_is_proxy_connection_error(code, url) || INS_is_proxy_gateway_answer(code, url))
        return INS_proxy_failure_advice(reader, code, url);
    if (std::string advice = INS_server_file_advice(code, url); !advice.empty()) return advice;
    return INS_disk_refusal_advice(code);
}
