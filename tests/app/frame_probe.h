#pragma once
// Counts the passes of a running program's loop from outside, for a test that must see the
// program hold (at a question, at an alert) for some frames rather than for some time.
//
// The program watches the mount table it is given (--mounts_file): each pass of its loop, modal
// ones included, looks at the file's size and time and reads it once they changed. The probe
// adds a line (one that names no mount) and waits until the file was read, which took a pass
// begun after the change; one change at a time, so n reads are n passes.
#include <chrono>
#include <string>

namespace talvor_app_test {

class frame_probe {
public:
    // Makes the empty table at path and watches it.
    explicit frame_probe(std::string path);
    ~frame_probe();
    frame_probe(const frame_probe&) = delete;
    frame_probe& operator=(const frame_probe&) = delete;

    // The program's option that points it at the table.
    std::string option() const { return "--mounts_file=" + m_path; }
    // True once the program has run `passes` more passes of its loop, false when one did not
    // come within the limit (the program ended, or stopped passing).
    [[nodiscard]] bool wait_passes(int passes, std::chrono::seconds limit);

private:
    std::string m_path;
    int m_watch = -1;  // inotify descriptor
    int m_changes = 0;
};

}  // namespace talvor_app_test
