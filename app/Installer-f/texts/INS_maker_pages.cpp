/*
 * Host and page are joined as they stand, with no slash added.
 */
#include "app/Installer-f/texts/INS_maker_pages.h"

#include "app/Installer-f/utils/download_directory.h"

std::string INS_lookup_page_url(const std::string& page) { return "http://" + INS_get_lookup_host() + page; }
