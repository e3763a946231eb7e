/*
 * Chooses and joins the sentences that tell a user what to do after a failed connection. The
 * advice functions ask UTL_http_proxy_for how the URL is reached, then pick a template by that and
 * by where the advice is read. INS_connection_advice builds on INS_proxy_advice, and
 * INS_problem_and_advice on INS_as_clause. Even the blank between two sentences comes from a
 * translated template, so that each language sets its own spacing and full stops.
 */
#include "app/Installer-f/texts/INS_sentences.h"

#include "core/sockets/UTL_http.h"
#include "translation/TRN_translate.h"

#include <vector>

namespace {

// The environment variables that name a proxy, as the sentences name them ("the environment
// variable all_proxy", "the environment variables https_proxy and all_proxy").
std::string variables_text(const std::vector<std::string>& names)
{
    // names must not be empty, since names[0] is read unchecked; the one caller tests for that
    // first.
    if (names.size() == 1) return TRN_format1(TRN_translate("the environment variable %1:variable%"), names[0]);
    std::string list = names[0];
    // Joins the middle names with commas and leaves the last for the "and" below: a, b, c gives
    // "a, b", then "a, b and c". With two names the loop does not run. Writing i + 1 < size avoids
    // a subtraction on an unsigned size.
    for (std::size_t i = 1; i + 1 < names.size(); ++i)
        list = TRN_format2(TRN_translate("%1:variables%, %2:variable%"), list, names[i]);
    list = TRN_format2(TRN_translate("%1:variables% and %2:variable%"), list, names.back());
    return TRN_format1(TRN_translate("the environment variables %1:variables%"), list);
}

}  // namespace

std::string INS_proxy_advice(INS_advice_reader reader, const std::string& url)
{
    // A server that "no_proxy" names is asked directly whatever proxy is named.
    if (!UTL_http_proxy_for(url).direct_by.empty()) return {};
    if (reader == INS_advice_reader::command_line)
        return TRN_translate("If you connect through a proxy, name it with --pref:_proxy_host=HOST:PORT.");
    // The field's name is translated by itself and filled in, so this sentence and those of
    // INS_proxy_failure_advice name it alike.
    return TRN_format1(TRN_translate("If you connect through a proxy, enter it as “%1:setting%” in the installer "
                                     "settings."),
                       TRN_translate("Network proxy host"));
}

std::string INS_proxy_failure_advice(INS_advice_reader reader, UTL_err_code code, const std::string& url)
{
    // Two questions select one of twelve templates: is it a sign-in demand, and where did the
    // proxy come from. Each group of three tests the source in the same order: a variable, the
    // setting with variables behind it, the setting alone.
    const UTL_http_proxy_use proxy = UTL_http_proxy_for(url);
    const bool sign_in = code == UTL_make_err(UTL_ERR_HTTP, 407);
    // Going without it: the setting cleared when the proxy is set, and every environment variable
    // that names one for the URL unset, or the next of them is taken.
    std::vector<std::string> variables = proxy.then_variables;
    // The variable in force goes first, before those that would take over from it: https_proxy
    // with all_proxy behind it gives "the environment variables https_proxy and all_proxy".
    if (!proxy.variable.empty()) variables.insert(variables.begin(), proxy.variable);
    // An empty variable means the proxy came from the setting. named can still be filled then,
    // with the variables that would supply a proxy once the setting is cleared.
    const bool set = proxy.variable.empty();
    const std::string named = variables.empty() ? std::string() : variables_text(variables);
    if (reader == INS_advice_reader::command_line) {
        // The command line's message names the proxy, where it came from and its demand already.
        if (sign_in) {
            // named is never empty here, as the list holds at least proxy.variable. This test must
            // precede the one on named, or a user whose proxy came from a variable would be told
            // to clear the setting too.
            if (!set)
                return TRN_format1(TRN_translate("Please name another proxy with --pref:_proxy_host=HOST:PORT, or use "
                                                 "none: unset %1:variables%."),
                                   named);
            if (!named.empty())
                return TRN_format1(TRN_translate("Please name another proxy with --pref:_proxy_host=HOST:PORT, or use "
                                                 "none: give --pref:_proxy_host= with nothing after it and unset "
                                                 "%1:variables%."),
                                   named);
            return TRN_translate(
                "Please name another proxy with --pref:_proxy_host=HOST:PORT, or use none: give "
                "--pref:_proxy_host= with nothing after it.");
        }
        // Any code but 407 arrives here, where checking that the proxy runs can help.
        if (!set)
            return TRN_format1(TRN_translate("Please check that the proxy is running, or name another with "
                                             "--pref:_proxy_host=HOST:PORT, or use none: unset %1:variables%."),
                               named);
        if (!named.empty())
            return TRN_format1(TRN_translate("Please check that the proxy is running, or name another with "
                                             "--pref:_proxy_host=HOST:PORT, or use none: give --pref:_proxy_host= "
                                             "with nothing after it and unset %1:variables%."),
                               named);
        return TRN_translate(
            "Please check that the proxy is running, or name another with "
            "--pref:_proxy_host=HOST:PORT, or use none: give --pref:_proxy_host= with nothing "
            "after it.");
    }
    // The window's page gives the proxy's failure only as the technical detail after the advice.
    // The environment is read as the installer starts: a variable unset takes a new start.
    const std::string setting = TRN_translate("Network proxy host");
    if (sign_in) {
        if (!set)
            return TRN_format2(TRN_translate("The proxy asks for a sign-in, which the installer cannot give. Please "
                                             "enter another proxy as “%1:setting%” in the installer settings, or use "
                                             "none: unset %2:variables% and start the installer again."),
                               setting, named);
        if (!named.empty())
            return TRN_format2(TRN_translate("The proxy asks for a sign-in, which the installer cannot give. Please "
                                             "enter another proxy as “%1:setting%” in the installer settings, or use "
                                             "none: clear “%1:setting%”, unset %2:variables% and start the "
                                             "installer again."),
                               setting, named);
        // No variable is involved, so clearing the field is enough and no new start is asked for.
        return TRN_format1(TRN_translate("The proxy asks for a sign-in, which the installer cannot give. Please enter "
                                         "another proxy as “%1:setting%” in the installer settings, or use none: "
                                         "clear “%1:setting%”."),
                           setting);
    }
    // The wording follows the source: "enter another" when a variable named the proxy, "change"
    // below when the field itself did.
    if (!set)
        return TRN_format2(TRN_translate("Please check that the proxy is running, or enter another as “%1:setting%” "
                                         "in the installer settings, or use none: unset %2:variables% and start "
                                         "the installer again."),
                           setting, named);
    if (!named.empty())
        return TRN_format2(TRN_translate("Please check that the proxy is running, or change “%1:setting%” in the "
                                         "installer settings, or use none: clear “%1:setting%”, unset "
                                         "%2:variables% and start the installer again."),
                           setting, named);
    return TRN_format1(TRN_translate("Please check that the proxy is running, or change “%1:setting%” in the "
                                     "installer settings, or use none: clear “%1:setting%”."),
                       setting);
}

std::string INS_connection_advice(INS_advice_reader reader, const std::string& url)
{
    const std::string check = TRN_translate("Please check your internet connection and try again.");
    const std::string proxy = INS_proxy_advice(reader, url);
    // Joining an empty proxy sentence would leave the template's blank at the end.
    return proxy.empty() ? check : INS_sentences_joined(check, proxy);
}

std::string INS_problem_and_advice(const std::string& problem, const std::string& advice)
{
    // The template brings its own full stop, so "Disk error." is first cut to "Disk error" and
    // does not end in two.
    return TRN_format2(TRN_translate("%1:problem%. %2:advice%"), INS_as_clause(problem), advice);
}

std::string INS_sentences_joined(const std::string& first, const std::string& second)
{
    return TRN_format2(TRN_translate("%1:sentence% %2:sentence%"), first, second);
}

std::string INS_as_clause(const std::string& message)
{
    // Trailing blanks go first, or the stop in "Done. " would not be found at the end.
    std::string text = message;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Stops are compared as whole strings because the wide ones take several bytes. One stop at
    // most is removed: "Wait..." becomes "Wait..".
    for (const std::string stop : {".", "!", "?", "。", "！", "？"}) {
        // The size test must come first: on a shorter text the subtraction would wrap and compare
        // would throw.
        if (text.size() >= stop.size() && text.compare(text.size() - stop.size(), stop.size(), stop) == 0) {
            text.resize(text.size() - stop.size());
            return text;
        }
    }
    return text;
}
