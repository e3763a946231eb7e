#pragma once
// An output file stream opened by a UTF-8 path (paths are native UTF-8 here).
#include <fstream>
#include <string>

class windows_ofstream : public std::ofstream {
public:
    windows_ofstream() = default;
    // Opens with the given mode plus output; on failure the stream's fail bit is set, no exception.
    void open(const std::string& utf8_path, std::ios_base::openmode mode = std::ios_base::out, int sharing = 0);
};
