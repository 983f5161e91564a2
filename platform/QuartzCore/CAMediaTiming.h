// The run loop's clock, in seconds: the device's uptime (Foundation/DeviceClock.h), which the
// wall-clock date moves with.
//
// By default CACurrentMediaTime() is real monotonic time. A host's run loop or a test can switch
// the process to a manual clock that only moves when it is stepped, so that the moment an
// animation is sampled at is chosen, not raced. The clock never runs backwards: switching to the
// manual clock starts it at the current time, and switching back resumes real time no earlier
// than where the manual clock stopped. Any thread; the clock is one per process.
#pragma once

// Seconds on the process's clock, counted from about its first use; only differences between
// readings mean anything.
double CACurrentMediaTime();

// Switches to the manual clock (true) or back to real time (false); switching to the mode in
// force changes nothing.
void CAMediaTimeSetManual(bool manual);
bool CAMediaTimeIsManual();

// Steps the manual clock forward by `seconds`. Does nothing on the real clock, or for a step
// that is negative, infinite or not a number.
void CAMediaTimeAdvance(double seconds);
