#pragma once
// Builds a sample release of the simulator as its servers serve it, into a folder that a plain
// HTTP server (or the tests' local server) serves as its root:
//
//   _lookup_11_/server_list_11.txt           the server list (FINAL, BETA, FULL, SERVER records)
//   mirror<i>/<folder>/directory.txt.zip     per server path prefix and release folder
//   mirror<i>/<folder>/<download units>      stored files, "<path>.zip", "<folder>.zip"
//   discs/disc<n>/dvd_version.txt            fake discs: marker, then the version folder with the
//   discs/disc<n>/<version>/...              directory archive and the units of that disc's files
//
// Tests call sample_release_build directly; the program talvor_sample_release wraps it.
#include <string>
#include <vector>

namespace talvor_sample {

struct sample_file {
    std::string path;   // relative, '/'-separated
    std::string bytes;  // ignored for "GONE" records
    // Directory flags: platform (0..3) | 8 tile | 0x10, 0x20 optional | 0, 64 or 192 compression.
    int flags = 64;
    int tile_range[4] = {0, 0, 0, 0};  // first lon, first lat, last lon, last lat
    bool gone = false;                 // a "GONE" record: the release deletes this file
    // Older releases of the same path, listed before the current record.
    std::vector<std::string> older_contents;
    // When above zero, the directory claims this many KiB to download and on disk for the file
    // instead of its real size: a release too big to serve, for runs that must never fetch it.
    double claimed_kib = 0;
};

struct release_options {
    std::string output_folder;  // created; an existing release there is replaced, other contents refused
    std::string host;           // written into every SERVER record, e.g. "127.0.0.1:8080"
    int server_count = 2;       // path prefixes "/mirror1/", "/mirror2/", ...
    int server_list_version = 1100;
    int directory_version = 1100;
    std::string final_folder = "talvor11_final";
    std::string beta_folder = "talvor11_beta";
    std::string full_folder = "talvor11_full";
    bool make_discs = true;
    int disc_count = 2;  // the files are split over this many discs (at least one)
    int disc_marker_version = 1100;
    std::string disc_version_folder = "Talvor_11_DVD";
    std::vector<std::string> disc_languages;  // "LANG" lines of the disc marker
    // Paths that every directory, the discs' too, lists as well, unchecked (an empty file's record
    // each), as a tampered server or disc would: for tests of the installer's refusal.
    std::vector<std::string> unsafe_paths;
};

struct release_result {
    std::string lookup_file;              // the server list as served
    std::vector<std::string> prefixes;    // "/mirror1/", ...
    std::vector<std::string> disc_roots;  // ".../discs/disc1/", ... (ending in '/')
};

// The built-in content: about twenty files of every kind (stored, zipped, folder-zipped, scenery
// tiles, optional components, the three platforms, a file with a blank in its name, an older
// record and a "GONE" record). The beta release differs in two files.
std::vector<sample_file> sample_release_demo_files(bool beta);

// Every file under the folder. "release_manifest.txt" at its root (not published) sets flags per
// path: lines "<path>\t<flags>[\t<lon0> <lat0> <lon1> <lat1>]" or "<path>\tGONE". Unlisted files
// are zipped (64); files under ".../Earth nav data/<+LL+LLL>/" get the tile flag and that tile.
bool sample_release_read_source(const std::string& folder, std::vector<sample_file>& out, std::string* error);

// Writes the whole release; the beta folder gets beta_files, FINAL and FULL get final_files.
bool sample_release_build(const release_options& options, const std::vector<sample_file>& final_files,
                          const std::vector<sample_file>& beta_files, release_result* result, std::string* error);

// The directory text of the files ("INSTALLER" header of the given version). With discs > 0 the
// files are split over that many discs by "DISK" lines (a folder archive never straddles two).
std::string sample_release_directory_text(const std::vector<sample_file>& files, int version, int discs);

// A zip archive of the members (name, bytes), deflated. False when it cannot be written.
bool sample_release_write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members);

// 32 lowercase hexadecimal digits.
std::string sample_release_md5(const std::string& bytes);

}  // namespace talvor_sample
