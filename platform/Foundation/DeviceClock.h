// DeviceClock: the device's one clock, which the run loop owns: the time since the process
// started (what CACurrentMediaTime reads) and the wall-clock time that moves with it.
//
// uptime() is real monotonic time by default. A host's run loop or a test can switch the process
// to a manual clock that only moves when it is stepped, so that the moment an animation is
// sampled at, or a day turns, is chosen, not raced. The uptime never runs backwards: switching to
// the manual clock starts it at the current uptime, and switching back resumes real time no
// earlier than where the manual clock stopped.
//
// now() is the wall time, in seconds since 1970 (UTC): the system's time at the first reading of
// either clock, plus the uptime since, so on the manual clock the date too moves only when the
// clock is stepped. setNow() sets it, as the user sets the date and time in the device's
// settings; the uptime stays as it was. Any thread; one clock per process.
#pragma once

class DeviceClock {
public:
    DeviceClock() = delete;

    // Seconds counted from about the first reading; only differences mean anything.
    static double uptime();
    // Switches to the manual clock (true) or back to real time (false); switching to the mode in
    // force changes nothing.
    static void setManual(bool manual);
    static bool isManual();
    // Steps the manual clock forward by `seconds`. Does nothing on the real clock, or for a step
    // that is negative, infinite or not a number.
    static void advance(double seconds);

    static double now();
    // A value that is not finite changes nothing.
    static void setNow(double secondsSince1970);

    // The manual clock for the guard's life; the mode in force before comes back at its end.
    class ManualScope {
    public:
        ManualScope() : _wasManual(isManual()) { setManual(true); }
        ~ManualScope() { setManual(_wasManual); }
        ManualScope(const ManualScope&) = delete;
        ManualScope& operator=(const ManualScope&) = delete;

    private:
        bool _wasManual;
    };
};
