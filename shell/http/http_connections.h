// Connections of browser mode: who may hold a thread, and for how long.
//
// The HTTP library gives each connection a thread from the moment it is accepted, and its read
// timeout restarts with every byte, so a few dozen clients trickling header bytes would hold every
// thread for as long as they like. Here one thread gathers the request heads of every waiting
// connection at once (non-blocking, each head with a deadline of its own), and only a complete
// head is handed to a serving thread: to a pool kept for requests that carry the access token,
// or to a small pool for everything else (the interface's files, refusals). A served connection
// that stays open goes back to the gatherer to wait for its next request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace Kestrune::Shell {

struct ConnectionLimits {
    // The whole request head must arrive within this, counted from the connection (or the end of
    // the previous answer on it); a connection idle that long is closed.
    std::chrono::milliseconds headTimeout{10000};
    // Any single read or write that waits this long fails.
    std::chrono::milliseconds ioTimeout{5000};
    // The whole answer to a request without the access token must be sent within this.
    std::chrono::milliseconds openAnswerTimeout{30000};
    std::size_t maxHeadBytes = 32u << 10;        // a longer head answers 431
    std::size_t maxWaitingConnections = 512;     // beyond, the longest-waiting one is closed
    std::size_t trustedThreads = 64;             // serve requests that carry the access token
    std::size_t openThreads = 8;                 // serve every other request
    std::size_t maxRequestsPerConnection = 100;  // then the connection is closed
};

class DeadlineStream;

// The connection of the request being served on the calling thread, for the server's handlers
// (which run on that thread) to set how its body may arrive.
class RequestConnection {
public:
    // Null outside a serving thread.
    static RequestConnection* current() noexcept;

    // The whole body must arrive within timeout from now.
    void limitBodyTime(std::chrono::milliseconds timeout);
    // The body may take as long as it needs while it keeps arriving: at least bytes in every
    // stall interval.
    void requireProgress(std::size_t bytes, std::chrono::milliseconds stall);
    // Close the connection after this answer (its body was not read).
    void closeAfterAnswer() noexcept { m_close = true; }
    // A read of this request waited past its deadline.
    bool timedOut() const noexcept;
    // The request's head carries the access token.
    bool trusted() const noexcept { return m_trusted; }

private:
    friend class HttpConnections;
    RequestConnection(DeadlineStream& stream, bool trusted) : m_stream(stream), m_trusted(trusted) {}
    DeadlineStream& m_stream;
    bool m_trusted;
    bool m_close = false;
};

class HttpConnections {
public:
    // Answers one request read from stream (the HTTP library's request processing); false when the
    // connection cannot go on. lastRequest: the answer must close the connection. Sets closed
    // when the client asked to close it.
    using ServeOne = std::function<bool(httplib::Stream& stream, bool lastRequest, bool& closed)>;
    // Whether a complete request head carries the access token.
    using Trusted = std::function<bool(std::string_view head)>;

    // Starts the gathering thread and both pools.
    HttpConnections(ConnectionLimits limits, ServeOne serve, Trusted trusted);
    // stop(), then join().
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    // Takes a connected socket; once stopping, closes it at once. Any thread.
    void adopt(int socket);
    // Closes every waiting connection and cuts the ones being served (their reads and writes fail
    // at once), so that serving threads end as soon as the handler they run returns. Any thread.
    void stop();
    // Waits for the gathering thread and every serving thread to end. Call after stop().
    void join();

    // Connections waiting for a complete request head.
    std::size_t waiting() const;
    // Connections being served now.
    std::size_t serving() const;

private:
    struct Waiting {
        int fd = -1;
        std::string bytes;  // received and not yet served
        std::chrono::steady_clock::time_point deadline;
        std::size_t served = 0;  // requests answered on this connection so far
    };
    struct Pool {
        std::deque<Waiting> ready;
        std::condition_variable wake;
        std::vector<std::thread> threads;
    };

    void gather();
    void work(Pool& pool, bool trusted);
    void enqueue(Waiting connection, bool trusted);
    void wakeGatherer();

    const ConnectionLimits m_limits;
    const ServeOne m_serve;
    const Trusted m_trusted;
    int m_wakePipe[2] = {-1, -1};

    mutable std::mutex m_mutex;  // everything below
    bool m_stopping = false;
    std::vector<Waiting> m_inbox;  // adopted, not yet seen by the gatherer
    std::size_t m_waiting = 0;
    std::set<int> m_active;  // sockets being served
    Pool m_trustedPool;
    Pool m_openPool;
    std::thread m_gatherer;
};

}  // namespace Kestrune::Shell
