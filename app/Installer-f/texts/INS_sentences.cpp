#include "app/Installer-f/texts/INS_sentences.h"

#include "translation/TRN_translate.h"

std::string INS_proxy_advice(INS_advice_reader reader)
{
    if (reader == INS_advice_reader::command_line)
        return TRN_translate("If you connect through a proxy, name it with --pref:_proxy_host=HOST:PORT.");
    return TRN_format1(TRN_translate("If you connect through a proxy, enter it as “%1:setting%” in the installer "
                                     "settings."),
                       TRN_translate("Network proxy host"));
}

std::string INS_proxy_failure_advice(INS_advice_reader reader, UTL_err_code code)
{
    if (code == UTL_make_err(UTL_ERR_HTTP, 407)) {
        // The command line's message names the proxy and its demand already; the window's page
        // gives it only as the technical detail after the advice.
        if (reader == INS_advice_reader::command_line)
            return TRN_translate(
                "Please name another proxy with --pref:_proxy_host=HOST:PORT, or use none: give "
                "--pref:_proxy_host= with nothing after it and clear the environment variable "
                "http_proxy.");
        return TRN_format1(TRN_translate("The proxy asks for a sign-in, which the installer cannot give. Please enter "
                                         "another proxy as “%1:setting%” in the installer settings, or use none: "
                                         "clear “%1:setting%” and the environment variable http_proxy."),
                           TRN_translate("Network proxy host"));
    }
    if (reader == INS_advice_reader::command_line)
        return TRN_translate(
            "Please check that the proxy is running, or name another with "
            "--pref:_proxy_host=HOST:PORT.");
    return TRN_format1(TRN_translate("Please check that the proxy is running, or change “%1:setting%” in the "
                                     "installer settings."),
                       TRN_translate("Network proxy host"));
}

std::string INS_connection_advice(INS_advice_reader reader)
{
    return TRN_translate("Please check your internet connection and try again.") + " " + INS_proxy_advice(reader);
}

std::string INS_as_clause(const std::string& message)
{
    std::string text = message;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (const std::string stop : {".", "!", "?", "。", "！", "？"}) {
        if (text.size() >= stop.size() && text.compare(text.size() - stop.size(), stop.size(), stop) == 0) {
            text.resize(text.size() - stop.size());
            return text;
        }
    }
    return text;
}
