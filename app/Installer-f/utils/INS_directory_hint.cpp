// The remembered directory address: read, checked and written.
#include "app/Installer-f/utils/INS_directory_hint.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t k_max_hint_bytes = 4096;

std::string hint_path()
{
    const std::string folder = FILE_get_special_folder(FILE_FOLDER_LOCAL_APP_DATA);
    return folder.empty() ? std::string() : folder + INS_directory_hint_file;
}

// A field may not hold the separators, and an address is fetched only when it is a web one:
// whatever else a damaged file holds is no hint.
bool plain_field(const std::string& text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool web_address(const std::string& url)
{
    return plain_field(url) && (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
}

const char* release_kind(bool use_betas) { return use_betas ? "beta" : "final"; }

}  // namespace

std::string INS_read_directory_hint(const std::string& lookup_host, bool use_betas)
{
    const std::string path = hint_path();
    std::string text;
    // A missing file is the usual first run: like any other failure to read, it is no hint.
    if (path.empty() || FILE_read_file(path, text) != 0 || text.size() > k_max_hint_bytes) return {};
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::vector<std::string> fields = STR_split_on(text, "\t");
    if (fields.size() != 3 || fields[0] != lookup_host || fields[1] != release_kind(use_betas)) return {};
    return web_address(fields[2]) ? fields[2] : std::string();
}

bool INS_write_directory_hint(const std::string& lookup_host, bool use_betas, const std::string& url)
{
    const std::string path = hint_path();
    if (path.empty() || !plain_field(lookup_host) || !web_address(url)) return false;
    const std::string line = lookup_host + '\t' + release_kind(use_betas) + '\t' + url + '\n';
    if (FILE_write_file(path, std::string_view(line)) == 0) return true;
    UTL_log(UTL_LOG_WARNING, "DST", "Could not remember the directory's address in %s.", path.c_str());
    return false;
}
