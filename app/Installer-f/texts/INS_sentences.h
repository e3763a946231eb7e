#pragma once
// Sentences the installer joins into its messages: what a user can do about a server or a proxy
// that cannot be reached, said where the user reads it, and a message taken in as a clause of a sentence.
#include "core/types/UTL_err.h"

#include <string>

// Where the advice is read: in the installer's window, or by whoever started a run without one.
enum class INS_advice_reader { window, command_line };

// The proxy sentence: the window names the field of the installer settings, a run without a window
// the option that sets the proxy; "" for a URL whose host "no_proxy" names, which no proxy serves.
// Translated.
std::string INS_proxy_advice(INS_advice_reader reader, const std::string& url);
// What to do when the proxy that a request to url went through failed with code: one that could
// not be reached or never answered, check it or change it where the reader can (the settings'
// field, or the option); one that asks for a sign-in (HTTP 407), which no check mends, use another.
// Either may be done without: the sentence says how, by where the proxy came from (the setting
// cleared; the environment variable that named it unset, with every later one that names one for
// the URL). Translated.
std::string INS_proxy_failure_advice(INS_advice_reader reader, UTL_err_code code, const std::string& url);
// "Please check your internet connection and try again." followed by the proxy sentence for url.
std::string INS_connection_advice(INS_advice_reader reader, const std::string& url);

// A problem and the advice about it as one text: the problem (its own full stop or none) closed
// as the language closes a sentence, then the advice: "Problem. Advice." in English,
// "問題。助言。" without a blank in Japanese and Chinese.
std::string INS_problem_and_advice(const std::string& problem, const std::string& advice);
// Two whole sentences one after the other, apart as the language sets sentences apart: a blank,
// none after the full stops of Japanese and Chinese.
std::string INS_sentences_joined(const std::string& first, const std::string& second);

// The message without the full stop (or question or exclamation mark, in any script) that ends it,
// so that a template that closes it with its own reads one, not two.
std::string INS_as_clause(const std::string& message);
