#pragma once
// The one instance of a piece of program state that a subsystem's free functions act
// on. The program's composition root creates the object and installs it for as long as
// it lives; a test installs a fresh one of its own. Calling such a free function with
// nothing installed is a fault of the program: it stops with a message naming what was
// missing rather than acting on state nobody owns.

namespace ov::platform {

// Writes "no <what> is installed" to standard error and aborts.
[[noreturn]] void MissingInstance(const char* what);

// T names itself for that message with a static constexpr const char* kInstanceName.
template <typename T>
class Installed {
public:
    // Makes instance the current one (null: none).
    static void Install(T* instance) { s_instance = instance; }
    // Removes instance when it is the current one.
    static void Remove(const T* instance) {
        if (s_instance == instance) s_instance = nullptr;
    }
    static T& Get() {
        if (!s_instance) [[unlikely]]
            MissingInstance(T::kInstanceName);
        return *s_instance;
    }
    static T* Current() { return s_instance; }

private:
    static inline T* s_instance = nullptr;
};

// Installs an instance for the guard's lifetime and puts the previous one back after.
template <typename T>
class ScopedInstall {
public:
    explicit ScopedInstall(T& instance) : m_previous(Installed<T>::Current()) {
        Installed<T>::Install(&instance);
    }
    ~ScopedInstall() { Installed<T>::Install(m_previous); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    T* m_previous;
};

}  // namespace ov::platform
