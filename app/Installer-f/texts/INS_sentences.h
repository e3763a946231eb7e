#pragma once
// Sentences the installer joins into its messages: what a user can do about a server or a proxy
// that cannot be reached, said where the user reads it, and a message taken in as a clause of a sentence.
#include "core/types/UTL_err.h"

#include <string>

// Where the advice is read: in the installer's window, or by whoever started a run without one.
enum class INS_advice_reader { window, command_line };

// The proxy sentence: the window names the field of the installer settings, a run without a window
// the option that sets the proxy. Translated.
std::string INS_proxy_advice(INS_advice_reader reader);
// What to do when the proxy itself failed with code: one that could not be reached or never
// answered, check it or change it where the reader can (the settings' field, or the option); one
// that asks for a sign-in (HTTP 407), which no check mends, use another or none. Translated.
std::string INS_proxy_failure_advice(INS_advice_reader reader, UTL_err_code code);
// "Please check your internet connection and try again." followed by the proxy sentence.
std::string INS_connection_advice(INS_advice_reader reader);

// The message without the full stop (or question or exclamation mark, in any script) that ends it,
// so that a template that closes it with its own reads one, not two.
std::string INS_as_clause(const std::string& message);
