/*
 * Returns the stored client id or, when there is none, digests the machine's identifier with
 * random text and saves the result for later runs.
 */
#include "analytics/GA_client_id.h"

#include "core/files/UTL_prefs.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_md5.h"

#include <unistd.h>

#include <fstream>

namespace {

constexpr const char* k_uuid_key = "uuid";

}  // namespace

std::string GA_machine_identifier()
{
    // A missing file or an empty first line falls through to the next source.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
    }
    // The zero fill and the size less one keep the name terminated even if it is cut.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return "talvor";
}

std::string GA_random_text()
{
    std::string text;
    const int length = int_rand_range(20, 30);
    for (int i = 0; i < length; ++i) text += static_cast<char>(int_rand_range(32, 126));
    return text;
}

std::string GA_get_client_id(sim_prefs& store)
{
    std::string id = store.get_value(k_uuid_key, "");
    if (!id.empty()) return id;
    id = UTL_md5_hex_string(GA_machine_identifier() + GA_random_text());
    store.set_value(k_uuid_key, id);
    store.save();
    return id;
}
