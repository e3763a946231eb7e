/*
 * Keeps one process-wide record that a setter overwrites whole and two getters hand out by
 * reference, so a kept reference shows later changes.
 */
#include "platform/QORVIS_identity.h"

#include <cerrno>

namespace {

struct identity {
    std::string name;
    std::string window_class;
};

identity& s_identity()
{
    // Built on first use, so the name is usable before any set call.
    static identity id{program_invocation_short_name, {}};
    return id;
}

}  // namespace

void QORVIS_set_identity(const std::string& name, const std::string& window_class)
{
    identity& id = s_identity();
    id.name = name.empty() ? std::string(program_invocation_short_name) : name;
    id.window_class = window_class;
}

const std::string& QORVIS_application_name() { return s_identity().name; }
const std::string& QORVIS_window_class() { return s_identity().window_class; }
