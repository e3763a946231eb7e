// The sample release builder.
// Sections: helpers (names, file I/O); disc split and download units; the directory text; the
// release folder, mirrors and discs; the server list; the public entry points (MD5, zip, the demo
// files, reading a source folder, building the release).
#include "tools/sample_release/sample_release.h"

#include <minizip/zip.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace talvor_sample {

namespace {

// Keeps just the two top bits of the flags, so the result is 0, 64, 128 or 192 whatever platform,
// tile or optional bits are set: 3 | 64 = 67 gives 64.
constexpr int compression_of(int flags) { return flags & 0xC0; }

// The result keeps its trailing slash, and a file at the root gives an empty string:
// "Resources/fonts/sans.fnt" gives "Resources/fonts/". unit_name relies on the slash, and
// directory_text writes the result as it is into the DIR lines.
std::string parent_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The download unit's name, as the installer derives it from the compression.
std::string unit_name(const sample_file& f)
{
    switch (compression_of(f.flags)) {
    case 64: return f.path + ".zip";
    // Files of one folder share a name here, which is how make_units gathers them into one
    // archive: "Resources/fonts/sans.fnt" and "Resources/fonts/mono.fnt" both give
    // "Resources/fonts.zip".
    case 192: {
        std::string folder = parent_of(f.path);
        if (folder.empty()) return f.path + ".zip";  // at the root: no folder archive
        folder.pop_back();
        return folder + ".zip";
    }
    default: return f.path;
    }
}

// A failure to create the folder is not reported on its own: the file then cannot be opened, and
// the stream's state makes the result false.
bool write_bytes(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// When the file cannot be opened, out keeps its old contents. An empty file counts as read and
// gives an empty string, because the state of the string stream is not checked.
bool read_bytes(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Returns false so that a caller can set the message and leave in one statement. The caller may
// pass a null error when it wants no message.
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// Whether the disc of each file: 0-based; a folder archive's files stay on one disc.
std::vector<int> disc_split(const std::vector<sample_file>& files, int discs)
{
    std::vector<int> disc(files.size(), 0);
    if (discs <= 1) return disc;
    // Rounded up, so that the discs together have room for the whole list: 5 files on 2 discs give
    // (5 + 1) / 2 = 3, hence discs 0, 0, 0, 1, 1.
    const std::size_t per = (files.size() + discs - 1) / discs;
    int current = 0;
    std::size_t on_current = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only neighbours are compared, so the files of a folder archive must follow one another
        // in the list to be kept together.
        const bool same_folder_archive = i > 0 && compression_of(files[i].flags) == 192 &&
                                         compression_of(files[i - 1].flags) == 192 &&
                                         parent_of(files[i].path) == parent_of(files[i - 1].path);
        // A disc may go over its quota in two cases: a folder archive is still running, or this is
        // the last disc, which takes whatever is left. With a quota of 3 and the list a, f1, f2,
        // f3, b, where the f files share an archive, f3 stays on disc 0 as its fourth file and b
        // opens disc 1.
        if (on_current >= per && current + 1 < discs && !same_folder_archive) {
            ++current;
            on_current = 0;
        }
        disc[i] = current;
        ++on_current;
    }
    return disc;
}

// What is served under one unit name. The member count lets directory_text divide an archive's
// size among its files; a stored file keeps the default of 1.
struct unit_info {
    std::string bytes;
    std::size_t members = 1;
};

// Every download unit of the files, by unit name.
bool make_units(const std::vector<sample_file>& files, const fs::path& scratch, std::map<std::string, unit_info>& units,
                std::string* error)
{
    // Collects by unit name first, because a folder archive can be written only when its whole
    // member list is known. Members go in under their bare file names, in the order of the file
    // list.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> members;
    for (const sample_file& f : files) {
        if (f.gone) continue;
        const int kind = compression_of(f.flags);
        // Without this check such a file would fall into the branch for zips and be packed under
        // its plain path, as unit_name adds no ending for 128.
        if (kind == 128) return fail(error, "7z units are not made: " + f.path);
        if (kind == 0) units[f.path].bytes = f.bytes;
        else members[unit_name(f)].emplace_back(name_of(f.path), f.bytes);
    }
    int n = 0;
    for (auto& [name, list] : members) {
        // The zip writer works on a path, not on memory, so each archive takes a detour through a
        // temporary file that is read back and removed. The file is numbered because a unit name
        // can contain folders.
        const fs::path tmp = scratch / ("unit" + std::to_string(n++) + ".zip");
        if (!sample_release_write_zip(tmp.string(), list)) return fail(error, "cannot write " + tmp.string());
        unit_info& u = units[name];
        read_bytes(tmp, u.bytes);
        u.members = list.size();
        fs::remove(tmp);
    }
    return true;
}

// Three decimals, so that small files do not all show as zero: 11 bytes are 0.0107 KiB and print
// as "0.011".
std::string fmt_kib(double kib)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", kib);
    return buf;
}

// With discs at 0 no DISK lines are written. With units null the download column stays 0.000,
// except for files that claim a size.
std::string directory_text(const std::vector<sample_file>& files, int version, int discs,
                           const std::map<std::string, unit_info>* units)
{
    std::string out = "I\n" + std::to_string(version) + " Version\nINSTALLER\n\n";
    const std::vector<int> disc = disc_split(files, discs);
    // parent_of returns an empty string or one ending in '/', so this value never matches and the
    // first file always gets its DIR line, even at the root, where the folder is empty.
    std::string prefix = "\x01";
    int current_disc = -1;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const sample_file& f = files[i];
        // Starting from -1 makes the first file write "DISK 0". The folder prefix is not reset
        // here, so a folder that runs on to the next disc does not get a second DIR line.
        if (discs > 0 && disc[i] != current_disc) {
            current_disc = disc[i];
            out += "DISK " + std::to_string(current_disc) + "\n";
        }
        const std::string folder = parent_of(f.path);
        if (folder != prefix) {
            prefix = folder;
            out += "DIR " + folder + "\n";
        }
        double download = 0;
        if (!f.gone && units) {
            const auto it = units->find(unit_name(f));
            // Each file of a folder archive carries an equal share, so the shares add up to one
            // download of the archive. An archive of 360 bytes with three members gives each 360 /
            // 3 / 1024 = 0.117 KiB.
            if (it != units->end()) download = double(it->second.bytes.size()) / double(it->second.members) / 1024.0;
        }
        // The name goes last because it is the one field that may contain blanks, as in "read
        // me.txt".
        const auto line = [&](const std::string& sum, double download_kib, double disk_kib) {
            out += "FILE " + std::to_string(f.flags) + " 0 " + std::to_string(f.tile_range[0]) + " " +
                   std::to_string(f.tile_range[1]) + " " + std::to_string(f.tile_range[2]) + " " +
                   std::to_string(f.tile_range[3]) + " " + fmt_kib(download_kib) + " " + fmt_kib(disk_kib) + " " + sum +
                   " " + name_of(f.path) + "\n";
        };
        // An older record has its own checksum and disk size but repeats the download size of the
        // current unit, since older contents have no unit of their own.
        for (const std::string& old : f.older_contents)
            line(sample_release_md5(old), download, double(old.size()) / 1024.0);
        // The order of the tests matters: a gone file stays "GONE" with zero sizes even if it
        // claims a size. A claimed size replaces both size columns, while the checksum is still
        // that of the real bytes.
        if (f.gone) line("GONE", 0, 0);
        else if (f.claimed_kib > 0) line(sample_release_md5(f.bytes), f.claimed_kib, f.claimed_kib);
        else line(sample_release_md5(f.bytes), download, double(f.bytes.size()) / 1024.0);
    }
    return out;
}

// A tampered server's or disc's records: one for each path, as written, after the release's.
void append_unsafe_records(std::string& text, const std::vector<std::string>& unsafe_paths)
{
    // An empty folder ends the prefix left by the last real file, so that the paths below stand
    // exactly as given.
    if (!unsafe_paths.empty()) text += "DIR \n";
    for (const std::string& path : unsafe_paths)
        text += "FILE 0 0 0 0 0 0 0 0 " + sample_release_md5("") + " " + path + "\n";
}

// Writes the release folder (directory archive and every unit) under root.
bool write_release_folder(const fs::path& root, const std::vector<sample_file>& files, int version,
                          const std::vector<std::string>& unsafe_paths, std::string* error)
{
    std::map<std::string, unit_info> units;
    // The units come first because the directory text needs their sizes. The temporary archives go
    // into the parent folder, beside the release folder and not in it, and are removed again
    // before the build mirrors that parent.
    if (!make_units(files, root.parent_path(), units, error)) return false;
    for (const auto& [name, unit] : units)
        if (!write_bytes(root / name, unit.bytes)) return fail(error, "cannot write " + (root / name).string());
    std::string text = directory_text(files, version, 0, &units);
    append_unsafe_records(text, unsafe_paths);
    if (!sample_release_write_zip((root / "directory.txt.zip").string(), {{"directory.txt", text}}))
        return fail(error, "cannot write the directory archive");
    return true;
}

// Hard links keep the mirrors cheap; a copy where links are not possible.
void mirror_tree(const fs::path& from, const fs::path& to)
{
    // A hard link shares its data with the original, so editing a file in place in one mirror
    // changes it in the others too. To make mirrors differ, a file must be deleted and written
    // anew.
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        std::error_code ec;
        if (e.is_directory()) {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        fs::create_hard_link(e.path(), target, ec);
        // Here ec holds the outcome of the link alone, since each call sets it afresh; an earlier
        // folder error does not trigger the copy.
        if (ec) fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec);
    }
}

bool write_discs(const release_options& o, const std::vector<sample_file>& files, const fs::path& root,
                 release_result* result, std::string* error)
{
    const int discs = o.disc_count < 1 ? 1 : o.disc_count;
    std::map<std::string, unit_info> units;
    if (!make_units(files, root, units, error)) return false;
    // directory_text works out the same split from the same list and disc count. Both calls must
    // keep getting equal arguments, or the DISK lines would no longer match the folders written
    // below.
    const std::vector<int> disc = disc_split(files, discs);
    std::string text = directory_text(files, o.directory_version, discs, &units);
    append_unsafe_records(text, o.unsafe_paths);
    // Folder names count from 1 and DISK records from 0, so "disc1" holds the files listed under
    // "DISK 0". Each disc carries the complete directory. With more discs than files, the last
    // ones get their marker and directory but no units.
    for (int d = 0; d < discs; ++d) {
        const fs::path disc_root = root / "discs" / ("disc" + std::to_string(d + 1));
        const fs::path version = disc_root / o.disc_version_folder;
        std::string marker = "I\n" + std::to_string(o.disc_marker_version) + " Version\nDVD\n\nVERSION " +
                             o.disc_version_folder + "\n";
        for (const std::string& lang : o.disc_languages) marker += "LANG " + lang + "\n";
        if (!write_bytes(disc_root / "dvd_version.txt", marker)) return fail(error, "cannot write a disc marker");
        fs::create_directories(version);
        if (!sample_release_write_zip((version / "directory.txt.zip").string(), {{"directory.txt", text}}))
            return fail(error, "cannot write a disc's directory archive");
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (disc[i] != d || files[i].gone) continue;
            const std::string name = unit_name(files[i]);
            // A folder archive is written once for each of its members, each time with the same
            // bytes, so the repeats change nothing.
            if (!write_bytes(version / name, units[name].bytes)) return fail(error, "cannot write a disc unit");
        }
        // Roots are appended, not replaced, so a result passed in should start out empty.
        if (result) result->disc_roots.push_back(disc_root.string() + "/");
    }
    return true;
}

// Besides returning the text, this appends one prefix per server to prefixes. sample_release_build
// uses them to place the mirror folders, so the list and the folders cannot disagree.
std::string server_list_text(const release_options& o, std::vector<std::string>& prefixes)
{
    std::string out = "I\n" + std::to_string(o.server_list_version) + " Version\nSERVERS\n\n";
    out += "FINAL " + o.final_folder + "\n";
    out += "BETA " + o.beta_folder + "\n";
    out += "FULL " + o.full_folder + "\n";
    // These versions are fixed text: changing the version options alters the headers but not these
    // two records.
    out += "FINAL_VERSION 1100\nBETA_VERSION 1100\n";
    out += "FINAL_INSTALLER_WIN talvor_installer Talvor Installer\n";
    out += "BETA_INSTALLER_WIN talvor_installer_beta Talvor Installer beta\n\n";
    for (int i = 1; i <= o.server_count; ++i) {
        const std::string prefix = "/mirror" + std::to_string(i) + "/";
        prefixes.push_back(prefix);
        out += "SERVER " + o.host + "\n" + prefix + "\nSample mirror " + std::to_string(i) + "\n\n";
    }
    out += "ENDOFLIST\n";
    return out;
}

}  // namespace

// Each byte becomes two digits, the high half first, so 0xAF becomes "af" and the 16 bytes of the
// digest become 32 characters.
std::string sample_release_md5(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// An existing archive at the path is replaced. After the first failure the remaining members are
// skipped through ok, but the loop runs on to the close below.
bool sample_release_write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const auto& [name, bytes] : members) {
        // The zeroed info carries no time of day, so the moment of the build does not enter the
        // archive.
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // The close stands before ok so that it also runs after a failed member; the other way round,
    // the handle would stay open.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// No units are passed because nothing has been packed at this point, so the download column reads
// 0.000 unless a file claims a size.
std::string sample_release_directory_text(const std::vector<sample_file>& files, int version, int discs)
{
    return directory_text(files, version, discs, nullptr);
}

std::vector<sample_file> sample_release_demo_files(bool beta)
{
    std::vector<sample_file> files;
    // The returned reference points into the vector, and the next add may move the elements. It
    // must be used at once, as the calls below do, and not kept.
    const auto add = [&](std::string path, std::string bytes, int flags) -> sample_file& {
        sample_file f;
        f.path = std::move(path);
        f.bytes = std::move(bytes);
        f.flags = flags;
        files.push_back(std::move(f));
        return files.back();
    };
    // Pseudo-random bytes compress poorly, so the big file gives the transfer some length.
    std::string big(256 * 1024, '\0');
    // The fixed seed gives the same bytes, and so the same checksum, in each run and in both
    // releases.
    unsigned state = 12345;
    for (char& c : big) {
        state = state * 1103515245u + 12345u;
        // Takes the middle bits, because the lowest bits of such a generator repeat after very
        // short periods.
        c = static_cast<char>(state >> 16);
    }

    add("Talvor Read Me.txt", beta ? "Talvor 11 beta release.\n" : "Talvor 11 release.\n", 0);
    // The Linux simulator, which the installer starts on this machine: it notes each run in its
    // installation's Output folder, so a test sees how often it was started.
    add("Talvor-x86_64",
        "#!/bin/sh\n"
        "# Talvor 11 sample simulator\n"
        "folder=$(dirname \"$0\")\n"
        "mkdir -p \"$folder/Output\" && echo \"Talvor 11 ran\" >> \"$folder/Output/sim_ran.txt\"\n",
        3 | 64);
    // The Windows simulator: no program this machine can start.
    add("Talvor.exe", "MZ sample windows executable\n", 2 | 64);
    add("Talvor.app/Contents/MacOS/Talvor", "sample mac executable\n", 1 | 64);
    // Gives two FILE records for one path: the older contents first, then the current ones.
    add("Resources/settings.txt", "settings 2\n", 64).older_contents = {"settings 1\n"};
    add("Resources/read me.txt", "A file with a blank in its name.\n", 0);
    add("Resources/big.bin", big, 64);
    // Listed in the directory as "GONE", but make_units skips it, so there is nothing to download.
    add("Resources/obsolete.txt", "", 0).gone = true;
    if (beta) add("Resources/beta_notes.txt", "Beta notes.\n", 64);
    // The three fonts share "Resources/fonts.zip". They are added one after the other because
    // disc_split keeps a folder archive together by comparing neighbours.
    add("Resources/fonts/sans.fnt", "sans font\n", 192);
    add("Resources/fonts/serif.fnt", "serif font\n", 192);
    add("Resources/fonts/mono.fnt", "mono font\n", 192);
    // With "Resources", the folders that make an installation one ("Find It" and the list of
    // known installations look for all four).
    add("Airfoils/NACA 2412.afl", "sample airfoil\n", 64);
    add("Instructions/Talvor Manual.txt", "Talvor 11 manual.\n", 0);
    add("Output/About this folder.txt", "The simulator writes its logs and preferences here.\n", 64);
    add("Aircraft/Trainer/trainer.acf", "trainer aircraft\n", 64);
    add("Aircraft/Trainer/liveries/blue.png", "blue livery\n", 192);
    add("Aircraft/Trainer/liveries/red.png", "red livery\n", 192);
    // The optional bit does not disturb the compression: 0x10 | 64 = 80, and 80 & 0xC0 is still
    // 64.
    add("Custom Data/extra_one.dat", "optional component one\n", 0x10 | 64);
    add("Custom Data/extra_two.dat", "optional component two\n", 0x20 | 64);
    // Scenery: tile index = (degrees + 180) / 10 for longitude, (degrees + 90) / 10 for latitude.
    const auto tile = [&](const std::string& pack, int lon, int lat, const std::string& name) {
        sample_file& f = add(
            "Global Scenery/" + pack + "/Earth nav data/" +
                [&] {
                    char buf[32];
                    // Turns tile numbers back into degrees: lon 10 and lat 13 give 100 - 180 = -80
                    // and 130 - 90 = 40, printed as "+40-080". The width counts the sign, hence 3
                    // for two digits and 4 for three.
                    std::snprintf(buf, sizeof buf, "%+03d%+04d", lat * 10 - 90, lon * 10 - 180);
                    return std::string(buf);
                }() +
                "/" + name,
            "scenery " + name + "\n", 8 | 64);
        // First and last are equal, so the range covers exactly one tile.
        f.tile_range[0] = f.tile_range[2] = lon;
        f.tile_range[1] = f.tile_range[3] = lat;
    };
    tile("Talvor 11 Global Scenery", 10, 13, "+40-080.dsf");
    tile("Talvor 11 Global Scenery", 9, 12, "+30-090.dsf");
    tile("Talvor 11 Global Scenery", 18, 14, "+50+000.dsf");
    // The demo areas never count as installed scenery, so they lie in a tile of the global
    // scenery: an update then keeps them.
    tile("Talvor 11 Demo Areas", 10, 13, "+40-080.dsf");
    return files;
}

// Works in three steps: collect the files with default flags, let the manifest override them, then
// sort. out is cleared first, so after a failure it may hold a partial list.
bool sample_release_read_source(const std::string& folder, std::vector<sample_file>& out, std::string* error)
{
    out.clear();
    const fs::path root(folder);
    if (!fs::is_directory(root)) return fail(error, "not a folder: " + folder);
    std::map<std::string, std::string> manifest;
    std::string text;
    if (read_bytes(root / "release_manifest.txt", text)) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Splits at the first tab; the remaining fields may be parted by tabs or blanks. A
            // line without a tab is skipped, and when a path occurs twice the last line wins.
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos) manifest[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // The generic form uses '/' on every platform, which the search below, the manifest lookup
        // and parent_of depend on.
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (rel == "release_manifest.txt") continue;
        sample_file f;
        f.path = rel;
        read_bytes(e.path(), f.bytes);
        const std::size_t nav = rel.find("/Earth nav data/");
        int lat = 0, lon = 0;
        // The 16 skips "/Earth nav data/" itself. The second sign ends the first number, so
        // "+40-080" reads as 40 and -80 and gives lon (-80 + 180) / 10 = 10 and lat (40 + 90) / 10
        // = 13, the same tile as in the demo files.
        if (nav != std::string::npos && std::sscanf(rel.c_str() + nav + 16, "%d%d", &lat, &lon) == 2) {
            f.flags |= 8;
            f.tile_range[0] = f.tile_range[2] = (lon + 180) / 10;
            f.tile_range[1] = f.tile_range[3] = (lat + 90) / 10;
        }
        out.push_back(std::move(f));
    }
    for (const auto& [path, spec] : manifest) {
        std::istringstream s(spec);
        std::string flags;
        s >> flags;
        // Looked up anew for each manifest line, because adding a "GONE" record below may move the
        // elements of out.
        sample_file* f = nullptr;
        for (sample_file& g : out)
            if (g.path == path) f = &g;
        // A deleted file need not exist in the folder, so a record is made for it when none was
        // found. For other entries a missing file is an error.
        if (flags == "GONE") {
            if (!f) {
                out.emplace_back();
                f = &out.back();
                f->path = path;
            }
            f->gone = true;
            continue;
        }
        if (!f) return fail(error, "manifest names a missing file: " + path);
        char* end = nullptr;
        const long value = std::strtol(flags.c_str(), &end, 10);
        // The test for empty flags is needed because strtol gives 0 for an empty string and also
        // stops at its end, just as for a valid "0". Text such as "12x" is caught by the character
        // left over.
        if (flags.empty() || *end != '\0' || value < 0 || value > 255)
            return fail(error, "manifest gives bad flags for " + path + ": " + flags);
        // Replaces the flags as a whole, including the tile bit set from the path: a zipped tile
        // must be listed as 72 (64 + 8), not 64.
        f->flags = static_cast<int>(value);
        // A line with flags alone leaves the range found from the path as it is.
        s >> f->tile_range[0] >> f->tile_range[1] >> f->tile_range[2] >> f->tile_range[3];
    }
    // Directory iteration has no fixed order, so sorting makes the result repeatable. It also
    // brings files of a folder together, which matters because directory_text and disc_split
    // compare neighbours.
    std::sort(out.begin(), out.end(), [](const sample_file& a, const sample_file& b) { return a.path < b.path; });
    return true;
}

bool sample_release_build(const release_options& o, const std::vector<sample_file>& final_files,
                          const std::vector<sample_file>& beta_files, release_result* result, std::string* error)
{
    if (o.output_folder.empty()) return fail(error, "no output folder");
    const fs::path root(o.output_folder);
    std::error_code ec;
    // Only an earlier release is replaced: a mistyped folder must never be wiped.
    if (fs::exists(root, ec) && !fs::is_empty(root, ec) && !fs::exists(root / "_lookup_11_" / "server_list_11.txt", ec))
        return fail(error, "not empty and not a sample release: " + o.output_folder);
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    if (ec) return fail(error, "cannot create " + o.output_folder);

    std::vector<std::string> prefixes;
    const fs::path lookup = root / "_lookup_11_" / "server_list_11.txt";
    // Written before anything else. As this file is also what marks a folder as an earlier
    // release, a build that fails further on leaves a folder that the next run will accept and
    // replace.
    if (!write_bytes(lookup, server_list_text(o, prefixes))) return fail(error, "cannot write the server list");
    if (result) {
        result->lookup_file = lookup.string();
        result->prefixes = prefixes;
    }
    // With no servers the build ends here with just the list, and no discs are made even if they
    // are asked for.
    if (prefixes.empty()) return true;

    // Drops the leading slash: joining root with an absolute path would discard root and write to
    // "/mirror1/" on the machine itself.
    const fs::path first = root / prefixes.front().substr(1);
    if (!write_release_folder(first / o.final_folder, final_files, o.directory_version, o.unsafe_paths, error))
        return false;
    if (!write_release_folder(first / o.beta_folder, beta_files, o.directory_version, o.unsafe_paths, error))
        return false;
    // Must come before the loop below, which copies the first mirror as it stands, so that the
    // other mirrors get the full folder too. With equal names the folder is already there.
    if (o.full_folder != o.final_folder) mirror_tree(first / o.final_folder, first / o.full_folder);
    for (std::size_t i = 1; i < prefixes.size(); ++i) mirror_tree(first, root / prefixes[i].substr(1));

    if (o.make_discs && !write_discs(o, final_files, root, result, error)) return false;
    return true;
}

}  // namespace talvor_sample
