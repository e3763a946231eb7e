// The writer of the common file header (the reader is xmap_reader::check_file).
#include "core/files/xmap.h"

#include "core/files/FILE_ofstream.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_hooks.h"

#include <cctype>
#include <cstring>

namespace {

void write_header(windows_ofstream& stream, const std::string& path, int type, std::int32_t version, const char* notice)
{
    stream.clear();
    if (stream.is_open()) stream.close();
    // A close that fails sets failbit; clearing it here lets the check after the open tell of the
    // open alone.
    stream.clear();
    if (type == file_type_binary) {
        stream.open(path, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary);
        if (!stream) return;
        const auto v = static_cast<std::uint32_t>(version);
        // The shifts fix the order, lowest byte first, whatever the machine's own: version 258
        // gives 2, 1, 0, 0 after the 'i'.
        const char bytes[5] = {'i', char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        stream.write(bytes, 5);
    } else {
        stream.open(path, std::ios_base::out | std::ios_base::trunc);
        if (!stream) return;
        // Stays set on the stream, so it governs the floating-point numbers written after the
        // header; the header itself is a ready string.
        stream.setf(std::ios_base::fixed, std::ios_base::floatfield);
        stream << ouf_text_header(version, notice);
    }
}

}  // namespace

std::string ouf_text_header(std::int32_t version, const char* notice)
{
    std::string text = "I\n" + std::to_string(version) + " Version";
    // Appended with no separator, so a notice brings its own: version 7 with " abc" gives "7
    // Version abc".
    if (notice && std::strcmp(notice, "no-copyright-string") != 0) text += notice;
    return text + '\n';
}

bool ouf_open(windows_ofstream& stream, const std::string& path, int type, std::int32_t version, const char* notice)
{
    if (ouf_open_quietly(stream, path, type, version, notice)) return true;
    std::string full = path;
    FILE_make_absolute(full);
    MACIBM_alert(UTL_translate("The file could not be saved. Check that the directory still exists and is not "
                               "flagged read-only."),
                 full, UTL_translate("The file may be flagged as read-only."),
                 UTL_translate("Change the permission on the file so it's not read-only, or create the folder "
                               "listed in the file path."),
                 1, __FILE__, __LINE__);
    return false;
}

bool ouf_open_quietly(windows_ofstream& stream, const std::string& path, int type, std::int32_t version,
                      const char* notice)
{
    if (type != file_type_binary && type != file_type_text) {
        MACIBM_alert("Bad ouf_open type!", path, "", "", 5, __FILE__, __LINE__);
        type = file_type_text;
    }
    // The file made may differ in case from the path passed in: "/tmp/A.TXT" is opened as
    // "/tmp/A.txt". A path of three characters or fewer is left as it is. The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    std::string full = path;
    FILE_make_absolute(full);
    if (full.size() > 3)
        for (std::size_t i = full.size() - 3; i < full.size(); ++i)
            full[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(full[i])));

    write_header(stream, full, type, version, notice);
    if (!stream) {
        // A folder that cannot be made leaves the stream failed, which is reported below.
        static_cast<void>(FILE_make_dir(FILE_get_parent_folder(full)));
        // The second try starts clean, since write_header clears the failed state and truncates
        // the file, so nothing of a partly written header remains.
        write_header(stream, full, type, version, notice);
    }
    // On success the stream is left open just after the header, ready for the caller's data.
    return static_cast<bool>(stream);
}
