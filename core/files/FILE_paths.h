#pragma once
// Paths, special folders and text encodings.
//
// Path form: UTF-8, '/' separators after an optional drive prefix ("X:\"); a folder path ends
// with '/'. On this platform paths are native: FILE_to_native_path keeps '/'.
// Paths the user chose are bytes, taken as they come.
#include <string>

// ---- Special folders --------------------------------------------------------------------------
enum FILE_special_folder_kind {
    FILE_FOLDER_EXE_DIR = 0,  // folder of the running program, ending in '/'
    FILE_FOLDER_EXE = 1,      // the running program's own path
    FILE_FOLDER_DESKTOP = 2,  // the user's desktop, ending in '/' (3 is the same)
    FILE_FOLDER_DESKTOP_ALL = 3,
    FILE_FOLDER_TEMP = 4,            // a private folder (mode 0700) made once per run, ending in '/'
    FILE_FOLDER_LOCAL_APP_DATA = 5,  // $XDG_DATA_HOME or ~/.local/share/, created on demand
    FILE_FOLDER_CONFIG = 6,          // $XDG_CONFIG_HOME or ~/.config/, created on demand
    FILE_FOLDER_HOME = 7,            // $HOME/: where the desktop falls back to when there is none
};

// Never fails: an unknown kind or a failing lookup gives the home folder ($HOME/).
void FILE_get_special_folder(int kind, std::string& out_path);
std::string FILE_get_special_folder(int kind);

// ---- Absolute and relative paths --------------------------------------------------------------
// Absolute: begins with '/' or '\', or with a drive letter, ':' and '\'.
bool FILE_is_absolute_path(const std::string& path);
// Puts the product's root folder in front of a relative path (in place). The root is empty in
// the installer, so relative paths stay relative to the working folder.
void FILE_make_absolute(std::string& path);
// FILE_make_absolute on a copy, then UTF-16.
void FILE_to_wide_absolute_path(const std::string& path, std::u16string& out);

// Re-encodes invalid UTF-8 as CP1252, then turns '\' and ':' after a drive prefix into '/'. For
// paths of records and archives written elsewhere; a path the user chose (a dialog, a picker, the
// command line) names a folder here byte for byte and never goes through it.
void FILE_normalize_path(std::string& path);
// A path as the user is shown it: its own bytes, where a name may hold ':' and '\', re-encoded
// as FILE_normalize_path does only when they are not UTF-8. For showing only, never for opening.
void FILE_to_native_path(std::string& path);

// ---- Splitting --------------------------------------------------------------------------------
// The path as a folder, ending in '/': "a/b" -> "a/b/", "a/b/" stays, "" -> "/".
std::string FILE_with_slash(std::string path);
// The path minus its last component, keeping the separator before it: "a/b/c.txt" -> "a/b/",
// "a/b/" -> "a/", "name" -> "". Drive roots ("C:", "C:\") and "/" are their own parents.
void FILE_get_parent_folder(const std::string& path, std::string& out_folder);
std::string FILE_get_parent_folder(const std::string& path);
// The last component, with a trailing separator of the input kept: "a/b/" -> "b/".
void FILE_to_file_name(const std::string& path, std::string& out_name);
std::string FILE_get_file_name(const std::string& path);
// The character after the last '/' or '\' (the whole string when there is none).
const char* STR_file_name_part(const char* path);
bool STR_is_path_separator(char c);
// Removes "component/.." pairs (in place). Not a sanitiser: "../x" and "a/../b" stay as they are.
void STR_remove_dot_dot(std::string& path);
// A copy without '/', '\', '<', '>', ':', '"', '|', '?', '*', '~' and NUL.
std::string FILE_remove_bad_name_chars(const std::string& text);

// ---- Encodings (lenient: malformed input is converted, never refused) -------------------------
void STR_utf8_to_utf16(const std::string& utf8, std::u16string& out);
std::u16string STR_utf8_to_wide(const std::string& utf8);
void STR_utf16_to_utf8(const std::u16string& utf16, std::string& out);
// Overlong forms and surrogate code points pass; a cut or stray sequence fails.
bool FILE_is_valid_utf8(const char* first, const char* end);

// A relative path that stays inside the folder it is joined to: not empty, no leading "/", no
// drive prefix, no backslash or NUL, no ".." component. Archive members and directory records
// come from outside and must pass it before anything is written or deleted.
bool FILE_is_safe_relative_path(const std::string& path);
