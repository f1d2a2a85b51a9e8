/*
 * Fans each event out to per-stream queues, which a reader drains in one batch while emitters fill
 * them. The broadcaster's mutex guards the list and the closed flag, each subscription's own mutex
 * guards its queue, and where both are held the broadcaster's is taken first.
 */
#include "shell/http/event_broadcaster.h"

#include <algorithm>

namespace Kestrune::Shell {

std::optional<std::string> EventBroadcaster::Subscription::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, timeout, [&] { return m_ended || !m_frames.empty(); });
    // Checked before the frames, so ending wins over delivery.
    if (m_ended) return std::nullopt;
    std::string out;
    for (const auto& frame : m_frames) out += frame;
    m_frames.clear();
    return out;
}

EventBroadcaster::EventBroadcaster(std::size_t maxQueuedFrames) : m_maxQueuedFrames(maxQueuedFrames) {}

void EventBroadcaster::end(Subscription& s) {
    {
        const std::lock_guard lock(s.m_mutex);
        s.m_ended = true;
        s.m_frames.clear();
    }
    s.m_wake.notify_all();
}

bool EventBroadcaster::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    std::string frame = "event: ";
    frame.append(event);
    frame += "\ndata: ";
    // dump() without an indent yields one line, so the payload fits a single data field.
    frame += payload.dump();
    frame += "\n\n";
    const std::lock_guard lock(m_mutex);
    for (const auto& s : m_subscriptions) {
        bool overflow = false;
        {
            const std::lock_guard sl(s->m_mutex);
            if (s->m_ended) continue;
            // With a bound of 2, the third undelivered event ends the stream and discards all
            // three.
            if (s->m_frames.size() >= m_maxQueuedFrames) {
                overflow = true;
            } else {
                s->m_frames.push_back(frame);
            }
        }
        if (overflow) {
            // Runs after sl is released, since end() locks the same non-recursive mutex. The ended
            // entry stays listed, and counted by subscriptions(), until unsubscribe() or close().
            end(*s);
        } else {
            s->m_wake.notify_all();
        }
    }
    return true;
}

std::shared_ptr<EventBroadcaster::Subscription> EventBroadcaster::subscribe() {
    const std::lock_guard lock(m_mutex);
    if (m_closed) return nullptr;
    auto s = std::make_shared<Subscription>();
    m_subscriptions.push_back(s);
    return s;
}

void EventBroadcaster::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
    end(*subscription);
    const std::lock_guard lock(m_mutex);
    std::erase(m_subscriptions, subscription);
}

void EventBroadcaster::close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    for (const auto& s : m_subscriptions) end(*s);
    m_subscriptions.clear();
}

std::size_t EventBroadcaster::subscriptions() const {
    const std::lock_guard lock(m_mutex);
    return m_subscriptions.size();
}

}  // namespace Kestrune::Shell
