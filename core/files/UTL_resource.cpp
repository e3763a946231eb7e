/*
 * Finds embedded resources by walking the main table and then a linked chain of further tables,
 * which UTL_add_resource_table extends; the FILE_ functions are thin layers over that one search.
 */
#include "core/files/UTL_resource.h"
#include "core/files/UTL_resource_table.h"

#include <strings.h>

namespace {
constexpr std::string_view k_prefix = "RESOURCE:";

// Constant-initialised, so links added by other objects' initialisers are never lost.
constinit UTL_resource_table_link* g_further_tables = nullptr;

bool equal_no_case(std::string_view a, const char* b)
{
    std::size_t n = a.size();
    // The end check rejects prefixes: "French" equals the first 6 characters of "French.txt", but
    // b[6] is '.', not the terminator.
    return strncasecmp(a.data(), b, n) == 0 && b[n] == '\0';
}
}  // namespace

bool UTL_is_resource_path(std::string_view path)
{
    return path.size() >= k_prefix.size() && strncasecmp(path.data(), k_prefix.data(), k_prefix.size()) == 0;
}

UTL_resource_data UTL_find_resource(std::string_view name)
{
    if (UTL_is_resource_path(name)) name.remove_prefix(k_prefix.size());
    const UTL_resource_table_link main_table{g_resource_table, g_further_tables};
    for (const UTL_resource_table_link* t = &main_table; t; t = t->next)
        for (const UTL_resource_entry* e = t->table; e->name; ++e)
            if (equal_no_case(name, e->name)) return {e->begin, static_cast<std::size_t>(e->end - e->begin)};
    return {};
}

void UTL_add_resource_table(UTL_resource_table_link& link)
{
    // The caller's link itself joins the chain, so it must stay alive and be added once; a second
    // add could make the chain circular.
    link.next = g_further_tables;
    g_further_tables = &link;
}

bool FILE_strip_resource_prefix(std::string& path)
{
    // The prefix has 9 characters. Unlike UTL_is_resource_path, this comparison is case-sensitive:
    // "resource:x" stays unchanged.
    if (path.size() <= 8 || path.compare(0, k_prefix.size(), k_prefix) != 0) return false;
    path.erase(0, k_prefix.size());
    return true;
}

bool FILE_resource_exists(std::string_view name) { return static_cast<bool>(UTL_find_resource(name)); }

const unsigned char* FILE_load_resource(std::string_view name, std::size_t& out_size)
{
    UTL_resource_data r = UTL_find_resource(name);
    out_size = r.size;
    return r.data;
}
