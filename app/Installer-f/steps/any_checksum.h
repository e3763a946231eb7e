#pragma once
// The step that finds out what the installation folder holds: the engine's checksum pass over
// the files the filter lets through. No screen of its own; the page counts the files.
#include "app/Installer-f/wizard/wizard_func.h"

#include <array>

class any_checksum : public wizard_func {
public:
    // texts: page title; subtitle ("%1:folder path%"). Already translated.
    any_checksum(wizard_collection* owner, int base_files, int scenery_files, int optional_components,
                 int existence_only, std::array<std::string, 2> texts);

    wizard_target go(wizard_page& page) override;
    wizard_target enter() override;
    void leave() override;
    bool skip_on_back() override { return true; }

private:
    int m_next_entry = 0;
    int m_running = 0;
    int m_base_files;
    int m_scenery_files;
    int m_optional_components;
    int m_existence_only;
    std::array<std::string, 2> m_texts;
};
