#include <QuartzCore/CADisplayLink.h>

#include <QuartzCore/CAMediaTiming.h>

#include <algorithm>
#include <vector>

OBJC_IMPLEMENT(CADisplayLink)

namespace {

// Never destroyed: a link let go of at exit could release objects after their statics are gone.
std::vector<Ref<CADisplayLink>>& activeLinks() {
    static auto* const links = new std::vector<Ref<CADisplayLink>>;
    return *links;
}

} // namespace

Ref<CADisplayLink> CADisplayLink::displayLinkWithHandler(Handler handler) {
    Ref<CADisplayLink> link = alloc()->init();
    link->_handler = std::move(handler);
    return link;
}

void CADisplayLink::addToRunLoop() {
    if (_added || _invalidated) return;
    _added = true;
    activeLinks().emplace_back(this);
}

void CADisplayLink::invalidate() {
    _invalidated = true;
    if (!_added) return;
    _added = false;
    std::vector<Ref<CADisplayLink>>& links = activeLinks();
    // The vector may hold the last reference: take it out before letting go.
    auto it = std::find(links.begin(), links.end(), Ref<CADisplayLink>(this));
    if (it == links.end()) return;
    Ref<CADisplayLink> keep = std::move(*it);
    links.erase(it);
}

void CADisplayLink::fireAll() {
    const double now = CACurrentMediaTime();
    // A handler may add or invalidate links: work on a copy, which also holds each link alive
    // through its own call.
    const std::vector<Ref<CADisplayLink>> links = activeLinks();
    for (const Ref<CADisplayLink>& link : links) {
        if (!link->_added) continue;
        link->_timestamp = now;
        if (link->_handler) link->_handler(link.get());
    }
}

bool CADisplayLink::hasActiveLinks() {
    return !activeLinks().empty();
}

size_t CADisplayLink::activeLinkCount() {
    return activeLinks().size();
}
