#include "core/files/FILE_made_parents.h"

#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FILE_made_parents FILE_find_missing_parents(const std::string& folder)
{
    FILE_made_parents made;
    if (folder.empty() || folder[0] != '/') return made;
    for (std::string parent = FILE_get_parent_folder(folder); parent.size() > 1;
         parent = FILE_get_parent_folder(parent)) {
        struct stat st {};
        if (::lstat(parent.c_str(), &st) == 0) {
            made.device = st.st_dev;
            return made;
        }
        // Only a folder that is not there is one the run will make; where the way cannot be
        // looked at (no permission), nothing above is known to be the run's.
        if (errno != ENOENT) return {};
        made.folders.push_back(parent);
    }
    struct stat root {};
    if (made.folders.empty() || ::lstat("/", &root) != 0) return {};
    made.device = root.st_dev;
    return made;
}

int FILE_remove_made_parents(const FILE_made_parents& parents)
{
    int removed = 0;
    for (const std::string& folder : parents.folders) {
        std::string bare = folder;
        while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
        struct stat st {};
        if (::lstat(bare.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            break;
        }
        if (!S_ISDIR(st.st_mode) || st.st_dev != parents.device) break;
        // rmdir removes only an empty folder: anything put there since keeps it, and those above.
        if (FILE_injected_fault(FILE_OP_DELETE, bare) != 0 || ::rmdir(bare.c_str()) != 0) break;
        ++removed;
    }
    return removed;
}
