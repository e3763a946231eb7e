#pragma once
// A text provider for tests and benchmarks: one text per id, every text handed back recorded,
// an optional rule that rewrites what is stored (a provider that keeps digits only).
#include "core/GUI/GUI_providers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gui_test {

struct text_store : gui_text_provider {
    std::map<std::int32_t, std::string> text;
    std::vector<std::string> sets;
    bool keep_sets = true;  // off where the texts are large and many (benchmarks)
    bool editable = true;
    std::function<std::string(const std::string&)> rule;

    void get_text(std::int32_t id, std::string& out) override
    {
        const auto it = text.find(id);
        out = it == text.end() ? std::string() : it->second;
    }
    bool set_text(std::int32_t id, const std::string& t) override
    {
        if (keep_sets) sets.push_back(t);
        text[id] = rule ? rule(t) : t;
        return true;
    }
    bool is_editable(std::int32_t) override { return editable; }
    void add_text_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
};

}  // namespace gui_test
