/*
 * Keeps one process-wide list of animated layers and one queue of completions, and advances both
 * on each tick. Layers enter through watch and leave at the end of a tick that finds them without
 * animations. Nothing here locks, so the calls must share one thread.
 */
#include <QuartzCore/CAAnimationClock.h>

#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAMediaTiming.h>

#include <algorithm>
#include <vector>

namespace {

struct Registry {
    std::vector<Ref<CALayer>> layers;
    std::vector<std::function<void()>> completions;
};

// Never destroyed: a layer let go of at exit would run its view's destructor after UIKit's
// statics are gone.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

} // namespace

void CAAnimationClock::watch(CALayer* layer) {
    std::vector<Ref<CALayer>>& layers = registry().layers;
    if (std::find(layers.begin(), layers.end(), Ref<CALayer>(layer)) == layers.end())
        layers.emplace_back(layer);
}

void CAAnimationClock::enqueueCompletion(std::function<void()> completion) {
    if (completion) registry().completions.push_back(std::move(completion));
}

void CAAnimationClock::tick() {
    Registry& r = registry();
    const double now = CACurrentMediaTime();
    // A completion may start animations (and watch layers) or end others: work on copies.
    const std::vector<Ref<CALayer>> layers = r.layers;
    // Gathered from all the layers before any is finished, so a completion sees every layer
    // already sampled at the same time.
    std::vector<Ref<CABasicAnimation>> ended;
    for (const Ref<CALayer>& layer : layers) {
        for (Ref<CABasicAnimation>& a : layer->takeAnimationsEndedBy(now))
            ended.push_back(std::move(a));
        layer->sampleAnimationsAtTime(now);
    }
    for (const Ref<CABasicAnimation>& a : ended)
        a->finish(true);
    // Completions queued by the finish calls above still run in this tick; those queued by the
    // loop below wait for the next. The clear is needed because a moved-from vector's contents are
    // unspecified.
    std::vector<std::function<void()>> queued = std::move(r.completions);
    r.completions.clear();
    for (std::function<void()>& completion : queued)
        completion();
    // Prunes the live list, not the copy, and only after the completions, so a layer one of them
    // animated again stays watched.
    std::erase_if(r.layers, [](const Ref<CALayer>& layer) { return !layer->hasAnimations(); });
}

bool CAAnimationClock::hasRunningAnimations() {
    const Registry& r = registry();
    if (!r.completions.empty()) return true;
    return std::any_of(r.layers.begin(), r.layers.end(),
                       [](const Ref<CALayer>& layer) { return layer->hasEndingAnimations(); });
}

size_t CAAnimationClock::runningAnimationCount() {
    size_t count = 0;
    for (const Ref<CALayer>& layer : registry().layers)
        count += layer->animationCount();
    return count;
}
