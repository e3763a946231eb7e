#pragma once
// What a failed request says of whom it failed at: the server that answered with an error, or the
// proxy that stood between, named as the user knows it (set in the installer, or taken from the
// environment). Translated.
#include "core/types/UTL_err.h"

#include <string>

// An error answer (family 2): the server, the URL and the status' text; a gateway's status (502,
// 503, 504) or a refusal to serve now (429) through a proxy is said to come from the proxy, which
// may never have asked the server.
std::string INS_http_answer_text(const std::string& url, UTL_err_code code);
// A gateway's status (502, 503, 504) answered to a request to url through a proxy: the proxy's
// own answer, said and advised about as the proxy's failure.
bool INS_is_proxy_gateway_answer(UTL_err_code code, const std::string& url);
// A failure of the proxy a request to url went through (UTL_is_proxy_connection_error): not
// reached, accepted and never answered, or asking for a sign-in; it names the proxy, and the
// environment variable that named it.
std::string INS_proxy_failure_text(const std::string& url, UTL_err_code code);
