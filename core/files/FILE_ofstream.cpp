#include "FILE_ofstream.h"

void windows_ofstream::open(const std::string& utf8_path, std::ios_base::openmode mode, int /*sharing*/)
{
    std::ofstream::open(utf8_path, mode | std::ios_base::out);
    if (is_open()) clear();
    else setstate(std::ios_base::failbit);
}
