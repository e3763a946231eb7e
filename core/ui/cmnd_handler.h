#pragma once
// A receiver of command events. The base does nothing; the clock, the rendering options and the
// installer's main window derive from it.
class cmnd_handler {
public:
    cmnd_handler() = default;
    virtual ~cmnd_handler() = default;
    cmnd_handler(const cmnd_handler&) = delete;
    cmnd_handler& operator=(const cmnd_handler&) = delete;

    virtual void command_begin(int index) {}
    virtual void command_continue(int index, float seconds_held, float frame_time) {}
    virtual void command_end(int index) {}
};
