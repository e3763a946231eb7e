#pragma once
// The known installations as every picker and step sees them: one list (the state's known_installs), filled
// from the known-installations file here and nowhere else, and grown here when a folder is
// registered. A picker and a step therefore never disagree about which copies exist. Main thread.
#include "core/installer/UTL_known_installs_wait.h"

#include <optional>
#include <string>

class FILE_lock;
struct INS_engine_state;

// The state's list becomes the registered folders that still exist, in the file's order.
void INS_read_known_installs_again(INS_engine_state& state);

// Registers the folder (appended to the file unless listed already) and reads the list again, so
// the new copy is offered at once and a folder gone meanwhile is dropped. False when the folder
// could not be registered, with what the user is told of it in out_reason (empty for a folder the
// list never holds); the list is read again either way.
// With held, the list's lock that the caller holds already (UTL_register_install). Without it, a
// folder on the list already needs no lock: nobody waits for another installer to learn that.
[[nodiscard]] bool INS_register_known_install(INS_engine_state& state, const std::string& folder,
                                              std::string* out_reason = nullptr, FILE_lock* held = nullptr);
// Takes the folder off the known installations and reads the list again. False when the file
// could not be rewritten, or (without wait) when another installer holds the list.
[[nodiscard]] bool INS_unregister_known_install(INS_engine_state& state, const std::string& folder, bool wait = true);

// Puts a folder on the list for a run that must not block (a window's page polls it once a frame):
// while another installer changes the list, the run waits for it within the bound that every wait
// for the list has, saying so (UTL_known_installs_wait). A folder on the list already is not waited
// for: the list is changed only by replacing it whole, so reading it without its lock tells.
class INS_listing {
public:
    enum class state { waiting, listed, unlisted };

    explicit INS_listing(std::string folder);
    // One try, without blocking while another installer holds the list: listed once the folder
    // is on it, unlisted when it could not be put there, with what the user is told in reason()
    // (empty for a folder the list never holds). The state's list is read again either way.
    // Listed and unlisted stay; the list's lock is let go by then.
    [[nodiscard]] state poll(INS_engine_state& engine);
    const std::string& reason() const { return m_reason; }

private:
    std::string m_folder;
    std::optional<UTL_known_installs_wait> m_wait;
    state m_state = state::waiting;
    std::string m_reason;
};
