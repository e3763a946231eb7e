/*
 * Connects the three screenshot hooks to qtim_class: a request made while another is outstanding
 * is answered as busy, pending tells when it has cleared, and failure then describes the last
 * screenshot, with null meaning that it succeeded.
 */
#include "core/CLI/CLI_shell_capture.h"

#include "core/CLI/CLI_hooks.h"
#include "core/ui/qtim_class.h"

namespace {

CLI_screenshot_answer request(const std::string& name)
{
    qtim_class& capture = qtim_class::get();
    if (capture.screenshot_requested()) return CLI_SHOT_BUSY;
    capture.request_screenshot(name);
    return CLI_SHOT_TAKEN;
}

bool pending() { return qtim_class::get().screenshot_requested(); }

const char* failure()
{
    const qtim_class& capture = qtim_class::get();
    if (capture.last_screenshot_ok()) return nullptr;
    return capture.last_screenshot_error().empty() ? "unknown error" : capture.last_screenshot_error().c_str();
}

const CLI_screenshot_hooks k_shell_capture = {&request, &pending, &failure};

}  // namespace

void CLI_install_shell_capture() { CLI_set_screenshot_hooks(&k_shell_capture); }
