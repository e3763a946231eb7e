#pragma once
// Resources embedded in the executable, named "RESOURCE:<name>" in paths.
#include <cstddef>
#include <string>
#include <string_view>

struct UTL_resource_data {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// True when the path names an embedded resource ("RESOURCE:" prefix, any letter case).
bool UTL_is_resource_path(std::string_view path);

// Looks a resource up by name (with or without the "RESOURCE:" prefix), ignoring letter case.
// Empty result when there is none.
UTL_resource_data UTL_find_resource(std::string_view name);

// When the path is longer than 8 characters and begins with "RESOURCE:", removes the prefix
// (in place) and returns true.
bool FILE_strip_resource_prefix(std::string& path);
// A resource of that name (letter case ignored) exists.
bool FILE_resource_exists(std::string_view name);
// The resource's bytes (valid for the life of the process) and size, or null when missing.
const unsigned char* FILE_load_resource(std::string_view name, std::size_t& out_size);
