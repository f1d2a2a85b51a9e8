// The host's event sink in browser mode: every event goes to every open event stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/dispatch/event_sink.h"

namespace Kestrune::Shell {

class EventBroadcaster final : public Host::EventSink {
public:
    // What one stream has waiting: events already formatted as server-sent-event frames.
    class Subscription {
    public:
        // Waits up to timeout for frames. Answers the frames (possibly none: the timeout passed),
        // or nullopt when the stream is to end (the broadcaster closed, or this stream fell more
        // than the queue bound behind and was dropped).
        std::optional<std::string> next(std::chrono::milliseconds timeout);

    private:
        friend class EventBroadcaster;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::deque<std::string> m_frames;
        bool m_ended = false;
    };

    // maxQueuedFrames: how many undelivered events one stream may hold before it is dropped, so a
    // stalled client cannot make the server's memory grow.
    explicit EventBroadcaster(std::size_t maxQueuedFrames = 4096);

    // Formats "event: <name>\ndata: <JSON>\n\n" and queues it on every subscription. Always
    // answers true: an event with no open stream is not a failure. Thread-safe.
    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;

    // A new stream receiving every event emitted from now on; null once closed. Thread-safe.
    std::shared_ptr<Subscription> subscribe();
    // Ends the subscription (its next() answers nullopt) and forgets it. Thread-safe.
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);
    // Ends every subscription and refuses new ones. Thread-safe.
    void close();
    std::size_t subscriptions() const;

private:
    static void end(Subscription& s);

    const std::size_t m_maxQueuedFrames;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Subscription>> m_subscriptions;
    bool m_closed = false;
};

}  // namespace Kestrune::Shell
