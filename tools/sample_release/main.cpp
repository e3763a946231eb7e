// talvor_sample_release: writes a sample release for a local server.
#include "tools/sample_release/sample_release.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes to standard error, which leaves standard output to the paths of a finished release. The
// callers then return 2, while failures in reading, claiming or building return 1.
void usage()
{
    std::fputs(
        "Usage: talvor_sample_release --out=FOLDER --host=HOST:PORT [--source=FOLDER] [--beta-source=FOLDER]\n"
        "                             [--servers=N] [--no-discs] [--discs=N]\n"
        "                             [--claim=PATH:GIB ...] [--unsafe-record=PATH ...]\n"
        "Writes the server list, the FINAL, BETA and FULL release folders of every server and the fake\n"
        "discs (two unless --discs says) under FOLDER, to be served as its root. Without --source the\n"
        "built-in sample is used.\n"
        "--claim makes the directory say that the file PATH is GIB GiB big (its real bytes are served).\n"
        "--unsafe-record adds a record for PATH, as written, to every directory, the discs' too (a\n"
        "tampered server's or disc's, for tests of the installer).\n",
        stderr);
}

// "PATH:GIB" -> the path and the size in KiB; false when it is not that.
bool parse_claim(const std::string& value, std::pair<std::string, double>& out)
{
    // Splits at the last colon, so the path itself may contain colons; an empty path is refused.
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const double gib = std::strtod(value.c_str() + colon + 1, &end);
    // Refuses a missing number, trailing text, and zero or negative sizes; written as !(gib > 0),
    // the test also refuses NaN.
    if (end == value.c_str() + colon + 1 || *end != '\0' || !(gib > 0)) return false;
    // One GiB is 1024 * 1024 KiB, so "data/a.bin:1.5" gives 1572864 KiB.
    out = {value.substr(0, colon), gib * 1024 * 1024};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    talvor_sample::release_options options;
    std::string source, beta_source;
    std::vector<std::pair<std::string, double>> claims;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the text after the key, or null when the argument does not start with it. The
        // pointer goes into argv rather than into arg, so it stays valid after this pass of the
        // loop. An empty value still counts as a match.
        const auto value = [&](const char* key) -> const char* {
            const std::size_t n = std::strlen(key);
            return arg.compare(0, n, key) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--out=")) options.output_folder = v;
        else if (const char* v = value("--host=")) options.host = v;
        else if (const char* v = value("--source=")) source = v;
        else if (const char* v = value("--beta-source=")) beta_source = v;
        else if (const char* v = value("--servers=")) options.server_count = std::atoi(v);
        else if (arg == "--no-discs") options.make_discs = false;
        else if (const char* v = value("--discs=")) options.disc_count = std::atoi(v);
        else if (const char* v = value("--unsafe-record=")) options.unsafe_paths.emplace_back(v);
        else if (const char* v = value("--claim=")) {
            // The pair is added first and filled in place; a failed parse ends the program, so the
            // blank entry is never used.
            if (!parse_claim(v, claims.emplace_back())) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    // Also catches "--out=" and "--host=" given with nothing after the equals sign.
    if (options.output_folder.empty() || options.host.empty()) {
        usage();
        return 2;
    }
    std::string error;
    std::vector<talvor_sample::sample_file> final_files, beta_files;
    // --beta-source is looked at only along with --source; the built-in sample brings its own beta
    // files.
    if (source.empty()) {
        final_files = talvor_sample::sample_release_demo_files(false);
        beta_files = talvor_sample::sample_release_demo_files(true);
    } else {
        if (!talvor_sample::sample_release_read_source(source, final_files, &error)) {
            std::fprintf(stderr, "talvor_sample_release: %s\n", error.c_str());
            return 1;
        }
        // Without --beta-source the beta release has the same files as the final one.
        beta_files = final_files;
        if (!beta_source.empty() && !talvor_sample::sample_release_read_source(beta_source, beta_files, &error)) {
            std::fprintf(stderr, "talvor_sample_release: %s\n", error.c_str());
            return 1;
        }
    }
    // Runs once both lists are complete, because a claim is matched by exact path against the
    // loaded files. It applies to the final and the beta list alike, and a match in either is
    // enough. Entries marked gone do not count, and of two claims for one path the later wins.
    for (const auto& [path, kib] : claims) {
        bool found = false;
        for (auto* list : {&final_files, &beta_files})
            for (talvor_sample::sample_file& f : *list)
                if (f.path == path && !f.gone) {
                    f.claimed_kib = kib;
                    found = true;
                }
        // An unmatched claim stops the run before anything is built, so a mistyped path does not
        // pass unnoticed.
        if (!found) {
            std::fprintf(stderr, "talvor_sample_release: no file %s in the release to claim a size for\n",
                         path.c_str());
            return 1;
        }
    }
    talvor_sample::release_result result;
    if (!talvor_sample::sample_release_build(options, final_files, beta_files, &result, &error)) {
        std::fprintf(stderr, "talvor_sample_release: %s\n", error.c_str());
        return 1;
    }
    // Reached only after a successful build, so these paths are printed for a finished release
    // alone.
    std::printf("server list: %s\n", result.lookup_file.c_str());
    for (const std::string& root : result.disc_roots) std::printf("disc: %s\n", root.c_str());
    return 0;
}
