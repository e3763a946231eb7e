#include "core/files/FILE_ofstream.h"

void windows_ofstream::open(const std::string& utf8_path, std::ios_base::openmode mode, int /*sharing*/)
{
    // The buffer's own answer: a stream that is open already refuses a second open.
    if (rdbuf()->open(utf8_path, mode | std::ios_base::out)) clear();
    else setstate(std::ios_base::failbit);
}
