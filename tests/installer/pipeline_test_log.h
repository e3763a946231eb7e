#pragma once
// Points the program log at a temporary file for a test's lifetime and reads back what was logged.
#include "FILE_ofstream.h"
#include "UTL_log.h"
#include "test_support.h"

#include <string>

namespace talvor_test {

class log_capture {
public:
    log_capture()
    {
        UTL_log_init();
        UTL_log_flush();
        g_log_file.open(m_dir.file("log.txt"));
    }
    ~log_capture()
    {
        UTL_log_flush();
        g_log_file.close();
        g_log_file.clear();
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;
    std::string text()
    {
        UTL_log_flush();
        return read_file(m_dir.file("log.txt"));
    }

private:
    temp_dir m_dir;
};

}  // namespace talvor_test
