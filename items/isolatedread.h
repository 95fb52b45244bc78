#pragma once
// A record read on a thread of its own, beside others. Such a reading may
// make only the forms whose reading touches nothing but their own record
// and the form being read (no context, no media, no notes, no warnings):
// the plain drawing forms and Objects without commands or dynamics. Any
// other form, and any record that would end in a warning, declines the
// reading; its reader then reads the record again the ordinary way, on the
// thread that reads the file in order.

#include <cstdint>

class IsolatedRead {
public:
    // Thrown to decline; not a std::exception, so that no reader of a form
    // takes it for a fault of the record.
    struct Declined {};

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_previous;
    };

    static bool Active() { return t_isolated; }
    // Whether forms of this kind may be made in an isolated reading.
    static bool AllowsKind(uint16_t kind);
    // Declines when a reading is isolated.
    static void Decline() {
        if (Active()) throw Declined{};
    }

private:
    // Read for every form made: inline, one thread-local load.
    static constinit thread_local bool t_isolated;
};
