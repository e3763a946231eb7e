#pragma once
// Names of files that commands and scripts ask to write (screenshots): always inside the
// output folder "Output/", never overwriting an existing file.
#include <string>

// The suggested name (relative; "Output/" is put before it unless it starts with it), or, when
// empty, "Output/" + the current recording's name without its extension; cut to 100 bytes; then
// "_" + the first counter from 1 whose file does not exist + the extension. The folder is made
// when missing. Empty (nothing made) for an absolute name or one with a ".." component.
std::string MACIBM_unique_output_path(const std::string& suggested, const std::string& extension);

// The path of the recording being made or played, empty when none (the interaction recorder).
void MACIBM_set_recording_path_source(std::string (*source)());
