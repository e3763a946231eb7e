#pragma once
// A service that the shell installs over a built-in one: the toolkit works on its own (tests,
// tools) and in the program alike.

template <class T>
class gui_installable {
public:
    // The installed object while there is one, else the built-in one.
    T& get() { return m_installed ? *m_installed : m_built_in; }
    // Null goes back to the built-in object.
    void install(T* object) { m_installed = object; }

private:
    T m_built_in;
    T* m_installed = nullptr;
};
