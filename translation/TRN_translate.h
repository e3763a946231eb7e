#pragma once
// Translation lookup and placeholder filling ("%1:label%").
#include <string>

// The text to show for an English text; table 0 "STRING", 1 "GENITIVE".
std::string TRN_translate(const std::string& english, int table = 0);

std::string TRN_format1(const std::string& templ, const std::string& a1);
std::string TRN_format2(const std::string& templ, const std::string& a1, const std::string& a2);
std::string TRN_format3(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3);
std::string TRN_format4(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4);
std::string TRN_format6(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4, const std::string& a5, const std::string& a6);
