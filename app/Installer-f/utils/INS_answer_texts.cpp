#include "app/Installer-f/utils/INS_answer_texts.h"

#include "core/sockets/UTL_http.h"
#include "translation/TRN_translate.h"

namespace {
constexpr UTL_err_code k_proxy_sign_in = 0x20000197;  // HTTP 407
}

namespace {
// The proxy as the user knows it: its host, and the environment variable that named it.
std::string proxy_name(const UTL_http_proxy_use& proxy)
{
    return proxy.variable.empty() ? proxy.host
                                  : TRN_format2(TRN_translate("%1:proxy% (from the environment variable %2:variable%)"),
                                                proxy.host, proxy.variable);
}

// What a proxy answers of its own when it cannot serve the request, or will not serve it now (its
// own limit of requests): the server behind it may never have been asked.
bool gateway_status(UTL_err_code code)
{
    const UTL_err_code status = code & 0x0FFFFFFFu;
    return UTL_err_family_of(code) == UTL_ERR_HTTP &&
           (status == 429 || status == 502 || status == 503 || status == 504);
}
}  // namespace

bool INS_is_proxy_gateway_answer(UTL_err_code code, const std::string& url)
{
    return gateway_status(code) && !UTL_http_proxy_for(url).host.empty();
}

std::string INS_http_answer_text(const std::string& url, UTL_err_code code)
{
    if (INS_is_proxy_gateway_answer(code, url))
        return TRN_format3(TRN_translate("The proxy %1:proxy% answered the request for %2:url% with %3:cryptic error "
                                         "message%; the server behind it may not have been asked."),
                           proxy_name(UTL_http_proxy_for(url)), url, FILE_get_error_text(code));
    return TRN_format3(TRN_translate("%1:server% answered %2:url% with %3:cryptic error message%"), UTL_url_host(url),
                       url, FILE_get_error_text(code));
}

std::string INS_proxy_failure_text(const std::string& url, UTL_err_code code)
{
    const std::string name = proxy_name(UTL_http_proxy_for(url));
    if (code == k_proxy_sign_in)
        return TRN_format2(TRN_translate("The proxy %1:proxy% asks for a sign-in, which the installer cannot give "
                                         "(%2:url%)"),
                           name, url);
    if (code == 0x10000005 || code == 0x10000007)
        return TRN_format2(TRN_translate("The proxy %1:proxy% could not be reached: %2:cryptic error message%"), name,
                           FILE_get_error_text(code));
    return TRN_format3(TRN_translate("The proxy %1:proxy% did not answer the request for %2:url%: "
                                     "%3:cryptic error message%"),
                       name, url, FILE_get_error_text(code));
}
