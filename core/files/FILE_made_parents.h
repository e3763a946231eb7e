#pragma once
// The folders a run makes above the one it was given (a new installation into "a/b/inst" where
// "a" did not exist makes "a" and "a/b" too), found before the run makes them, so that a run
// that is abandoned takes away what it made and nothing else: each only while it is empty,
// deepest first, and never one that now lies on another file system.
#include <string>
#include <sys/types.h>
#include <vector>

struct FILE_made_parents {
    std::vector<std::string> folders;  // absolute, ending in '/', deepest first
    dev_t device = 0;                  // the file system of the nearest folder that did exist
};

// The folders above `folder` (absolute, ending in '/') that do not exist yet; none when the
// folder's own parent exists or nothing above it can be looked at.
FILE_made_parents FILE_find_missing_parents(const std::string& folder);

// Removes those folders, deepest first, each only while it is empty and on the same file system
// as the folder above them that existed; stops at the first that cannot go (not empty, a link,
// another file system, a failure). One that is gone already is passed over. The count removed.
int FILE_remove_made_parents(const FILE_made_parents& parents);
