#pragma once
// The table of resources compiled into the executable (generated at build time).

struct UTL_resource_entry {
    const char* name;            // file name, e.g. "French.txt"
    const unsigned char* begin;  // followed by one zero byte, so text resources are terminated
    const unsigned char* end;
};

// Ends with an entry whose name is null.
extern const UTL_resource_entry g_resource_table[];

// A further table, made by a higher layer's build step (the interface images), linked into the
// lookup by a start-up initialiser of the object that holds it. The main table is searched first.
struct UTL_resource_table_link {
    const UTL_resource_entry* table;
    UTL_resource_table_link* next;
};
void UTL_add_resource_table(UTL_resource_table_link& link);
