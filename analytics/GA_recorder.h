#pragma once
// The recorder layers over the bare client: the custom-dimension encoding of the installer's
// table, and a desktop recorder that sends nothing unless it is enabled and gives every session
// the machine's standard dimensions.
#include "analytics/GA_client.h"

#include <cstdint>
#include <map>
#include <string>

class google_analytics_desktop_ins : public google_analytics_desktop {
public:
    using google_analytics_desktop::google_analytics_desktop;
    // The table's dimensions, in table order; other names are never sent.
    void encode_custom_dimensions(const analytics_dimension_set& set, std::string& payload) const override;
};

template <class client>
class analytics_recorder : public client {
public:
    using client::client;
    void start_session(const std::string& app_name, const std::string& app_version,
                       const analytics_dimension_set& set) override
    {
        client::start_session(app_name, app_version, set);
    }
};

class desktop_analytics_recorder : public analytics_recorder<google_analytics_desktop_ins> {
public:
    using analytics_recorder<google_analytics_desktop_ins>::analytics_recorder;

    // When enabled: a session start with the standard dimensions (the set passed in is unused).
    void start_session(const std::string& app_name, const std::string& app_version,
                       const analytics_dimension_set& set) override;
    virtual bool is_enabled() const = 0;

    // CPU, GPU and RAM classes, the platform text (replacing "Windows") and the active A/B tests.
    void add_standard_dimensions(analytics_dimension_set& set) const;

    // Test name to group; "Active A/B Tests" lists them as "<name>, Group <n>" joined by ";".
    std::map<std::string, std::int32_t> m_ab_tests;

protected:
    bool may_send() const override { return is_enabled(); }
};
