// CAAnimationClock: drives every running animation from the process's clock
// (QuartzCore/CAMediaTiming.h), as the device's render server does.
//
// A layer that gets an animation is watched (held strongly) until its last animation ends.
// tick(), called by the host's run loop once per turn and frame, samples every running animation
// at CACurrentMediaTime(), detaches those whose end has passed and finishes them
// (finished = true), then runs the completions queued for the turn (animation blocks that changed
// nothing). Completions run from inside tick, never from inside the call that set up the
// animation. Main thread only.
#pragma once

#include <cstddef>
#include <functional>

class CALayer;

class CAAnimationClock {
public:
    CAAnimationClock() = delete;

    static void tick();
    // True while any layer has an animation attached that will end, or a completion waits for the
    // next tick: the screen is still changing on its own and will settle. One that repeats forever
    // (icons jiggling) never settles, so whoever waits for the screen to settle does not wait
    // for it.
    static bool hasRunningAnimations();
    static size_t runningAnimationCount();

    // Holds `layer` until its animations are gone; called by CALayer when it gets one.
    static void watch(CALayer* layer);
    // Runs `completion` at the next tick.
    static void enqueueCompletion(std::function<void()> completion);
};
