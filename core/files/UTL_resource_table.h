#pragma once
// The table of resources compiled into the executable (generated at build time).

struct UTL_resource_entry {
    const char* name;            // file name, e.g. "French.txt"
    const unsigned char* begin;  // followed by one zero byte, so text resources are terminated
    const unsigned char* end;
};

// Ends with an entry whose name is null.
extern const UTL_resource_entry g_resource_table[];
