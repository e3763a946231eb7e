#pragma once
// Numbered, labelled placeholders ("%1:number%", "%2:total%") and their filling. The core fills
// its own translated texts with these; the translation layer's TRN_ functions forward here.
#include <string>
#include <vector>

// The template with placeholders "%k:label%" (1 <= k <= n) replaced by args[k-1]. Inserted
// arguments are never scanned for placeholders; anything that does not parse stays as written.
std::string UTL_fill_params(const std::string& templ, int n, const std::string* const* args);

// The placeholder numbers of a text, read as UTL_fill_params reads them, sorted.
std::vector<int> UTL_placeholder_numbers(const std::string& text);
