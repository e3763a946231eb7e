// The portal's chooser is asynchronous: OpenFile answers at once with a request object, and the
// user's choice arrives later as that object's Response signal. The signal is subscribed to before
// the call, under the request path the portal will use for our token, so an answer that comes
// quickly is never missed.
#include "platform/QORVIS_portal.h"

#include "core/types/UTL_log.h"
#include "platform/QORVIS_main_loop.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* k_portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_chooser = "org.freedesktop.portal.FileChooser";
constexpr const char* k_request = "org.freedesktop.portal.Request";
// How long the bus may take to answer the call itself; the user's choice has no limit.
constexpr int k_call_timeout_ms = 10000;

struct connection_closer {
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using connection_ptr = std::unique_ptr<DBusConnection, connection_closer>;

struct message_unref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using message_ptr = std::unique_ptr<DBusMessage, message_unref>;

class scoped_error {
public:
    scoped_error() { dbus_error_init(&m_error); }
    ~scoped_error() { dbus_error_free(&m_error); }
    DBusError* get() { return &m_error; }
    bool set() const { return dbus_error_is_set(&m_error); }
    std::string text() const
    {
        return set() ? std::string(m_error.name) + ": " + (m_error.message ? m_error.message : "") : "";
    }

private:
    DBusError m_error;
};

std::string session_bus_address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    // Without the variable the per-user bus of the login session is the session bus; the
    // library's own fallback could start a bus, which a question for a folder must never do.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        if (access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
    }
    return {};
}

connection_ptr open_session_bus()
{
    const std::string address = session_bus_address();
    if (address.empty()) return nullptr;
    scoped_error error;
    connection_ptr bus(dbus_connection_open_private(address.c_str(), error.get()));
    if (!bus) return nullptr;
    dbus_connection_set_exit_on_disconnect(bus.get(), false);
    if (!dbus_bus_register(bus.get(), error.get())) return nullptr;
    return bus;
}

// The path the portal gives the request of `token` asked by this connection.
std::string request_path(DBusConnection* bus, const std::string& token)
{
    std::string sender = dbus_bus_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(k_portal_path) + "/request/" + sender + "/" + token;
}

void add_response_match(DBusConnection* bus, const std::string& path)
{
    const std::string rule = "type='signal',interface='" + std::string(k_request) + "',member='Response',path='" +
                             path + "'";
    dbus_bus_add_match(bus, rule.c_str(), nullptr);  // a failed rule shows as no answer
}

template <typename Fill>
void append_option(DBusMessageIter* dict, const char* key, const char* signature, Fill fill)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

message_ptr open_file_call(const std::string& title, const std::string& token, const std::string& start_folder)
{
    message_ptr call(dbus_message_new_method_call(k_portal_name, k_portal_path, k_chooser, "OpenFile"));
    if (!call) return nullptr;
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call.get(), &args);
    const char* parent = "";
    const char* title_text = title.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title_text);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    append_option(&options, "handle_token", "s", [&](DBusMessageIter* v) {
        const char* text = token.c_str();
        dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &text);
    });
    append_option(&options, "directory", "b", [](DBusMessageIter* v) {
        dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    append_option(&options, "modal", "b", [](DBusMessageIter* v) {
        dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
    });
    if (!start_folder.empty()) {
        // The portal takes the folder as bytes with their terminating zero.
        append_option(&options, "current_folder", "ay", [&](DBusMessageIter* v) {
            DBusMessageIter bytes;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &bytes);
            const char* data = start_folder.c_str();
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, int(start_folder.size() + 1));
            dbus_message_iter_close_container(v, &bytes);
        });
    }
    dbus_message_iter_close_container(&args, &options);
    return call;
}

// The first URI of a Response's results ("uris", an array of strings).
std::string first_uri(DBusMessageIter* results)
{
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return {};
    DBusMessageIter dict;
    for (dbus_message_iter_recurse(results, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return {};
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return {};
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        return uri ? uri : "";
    }
    return {};
}

QORVIS_portal_answer read_response(DBusMessage* signal)
{
    DBusMessageIter args;
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) return {};
    dbus_uint32_t response = 2;
    dbus_message_iter_get_basic(&args, &response);
    if (response == 1) return {QORVIS_portal_outcome::cancelled, {}};
    if (response != 0 || !dbus_message_iter_next(&args)) return {};
    std::string folder = QORVIS_path_from_file_uri(first_uri(&args));
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return {QORVIS_portal_outcome::picked, folder};
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string QORVIS_path_from_file_uri(const std::string& uri)
{
    static const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string rest = uri.substr(scheme.size());
    // Only this machine's files: an empty host or "localhost".
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            const char c = char(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            if (c == '\0') return {};
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

QORVIS_portal_answer QORVIS_portal_pick_folder(const std::string& title, const std::string& start_folder,
                                               bool (*wait)(void* user), void* user)
{
    connection_ptr bus = open_session_bus();
    if (!bus) return {};

    static std::atomic<unsigned> s_counter{0};
    const std::string token = "talvor" + std::to_string(getpid()) + "_" + std::to_string(++s_counter);
    std::string handle = request_path(bus.get(), token);
    add_response_match(bus.get(), handle);

    message_ptr call = open_file_call(title, token, start_folder);
    if (!call) return {};
    scoped_error error;
    message_ptr reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(), k_call_timeout_ms, error.get()));
    if (!reply) {
        UTL_log(UTL_LOG_INFO, "QORVIS", "No desktop portal for the folder picker (%s)", error.text().c_str());
        return {};
    }
    const char* answered = nullptr;
    if (dbus_message_get_args(reply.get(), error.get(), DBUS_TYPE_OBJECT_PATH, &answered, DBUS_TYPE_INVALID) &&
        answered && handle != answered) {
        // Older portals choose the path themselves.
        handle = answered;
        add_response_match(bus.get(), handle);
    }

    // With a wait hook the bus is only looked at between the caller's frames.
    const int poll_ms = wait ? 0 : 100;
    while (dbus_connection_read_write(bus.get(), poll_ms)) {
        const bool given_up = wait && !wait(user);
        if (given_up || QORVIS_stop_signal() != 0 || QORVIS_quit_requested()) {
            // The user gave up, or the program is ending: the chooser must not outlive either.
            if (message_ptr close{dbus_message_new_method_call(k_portal_name, handle.c_str(), k_request, "Close")}) {
                dbus_connection_send(bus.get(), close.get(), nullptr);
                dbus_connection_flush(bus.get());
            }
            return {QORVIS_portal_outcome::cancelled, {}};
        }
        while (DBusMessage* raw = dbus_connection_pop_message(bus.get())) {
            message_ptr message(raw);
            if (dbus_message_is_signal(raw, DBUS_INTERFACE_LOCAL, "Disconnected")) return {};
            if (dbus_message_is_signal(raw, k_request, "Response") && dbus_message_get_path(raw) &&
                handle == dbus_message_get_path(raw))
                return read_response(raw);
        }
    }
    return {};  // the bus went away while the chooser was open
}
