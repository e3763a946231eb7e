#pragma once
// The maker's addresses as the installer's texts name them: its support mail, its web domain and
// its pages on the lookup host. Dialogs, screens and wizards all name them, so they sit below all
// three.
#include <string>

inline constexpr const char* INS_support_email = "support@talvor.example";
inline constexpr const char* INS_maker_domain = "talvor.example";

// A page on the lookup host, over plain HTTP; page begins with "/".
std::string INS_lookup_page_url(const std::string& page);
