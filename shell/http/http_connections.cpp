#include "shell/http/http_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/http/request_head.h"

namespace Kestrune::Shell {

using Clock = std::chrono::steady_clock;

namespace {

// Pieces small reads are buffered in: the library reads request lines a byte at a time.
constexpr std::size_t kReadChunk = 4096;
// The longest the gatherer sleeps without looking at its deadlines.
constexpr std::chrono::milliseconds kGatherTick{1000};

thread_local RequestConnection* t_current = nullptr;

void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// A last answer on a connection the gatherer gives up on; best effort, never waits.
void answerAndClose(int fd, int status, const char* reason, const std::string& message) {
    const std::string body = nlohmann::json{{"error", message}}.dump();
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    closeSocket(fd);
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

// A socket as the HTTP library's request processing sees it: reads and writes that give up at
// their deadline, and the bytes the gatherer already received served first.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, std::string received, std::chrono::milliseconds ioTimeout)
        : m_fd(fd), m_buffer(std::move(received)), m_ioTimeout(ioTimeout) {}

    void setReadDeadline(Clock::time_point deadline) {
        m_readDeadline = deadline;
        m_progressBytes = 0;
    }
    void setWriteDeadline(Clock::time_point deadline) { m_writeDeadline = deadline; }
    void requireProgress(std::size_t bytes, std::chrono::milliseconds stall) {
        m_progressBytes = std::max<std::size_t>(bytes, 1);
        m_stall = stall;
        m_sinceCheckpoint = 0;
        m_readDeadline = Clock::now() + stall;
    }
    bool timedOut() const noexcept { return m_timedOut; }
    // Bytes received and not read: the start of the connection's next request.
    std::string takeUnread() { return m_buffer.substr(m_at); }

    bool is_readable() const override { return m_at < m_buffer.size() || waitFor(POLLIN, readDeadline(), true); }

    bool is_writable() const override { return waitFor(POLLOUT, m_writeDeadline, false) && peerStillThere(); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (m_at < m_buffer.size()) return fromBuffer(ptr, size);
        if (size < kReadChunk) {
            m_buffer.resize(kReadChunk);
            m_at = 0;
            const ssize_t n = receive(m_buffer.data(), kReadChunk);
            m_buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            if (n <= 0) return n;
            return fromBuffer(ptr, size);
        }
        return receive(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        while (true) {
            if (!waitFor(POLLOUT, m_writeDeadline, false)) return -1;
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return n < 0 ? -1 : n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    ssize_t fromBuffer(char* ptr, std::size_t size) {
        const std::size_t n = std::min(size, m_buffer.size() - m_at);
        std::memcpy(ptr, m_buffer.data() + m_at, n);
        m_at += n;
        if (m_at == m_buffer.size()) {
            m_buffer.clear();
            m_at = 0;
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t receive(char* ptr, std::size_t size) {
        while (true) {
            if (!waitFor(POLLIN, readDeadline(), true)) return -1;
            const ssize_t n = ::recv(m_fd, ptr, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n > 0 && m_progressBytes > 0) {
                m_sinceCheckpoint += static_cast<std::size_t>(n);
                if (m_sinceCheckpoint >= m_progressBytes) {
                    m_sinceCheckpoint = 0;
                    m_readDeadline = Clock::now() + m_stall;
                }
            }
            return n < 0 ? -1 : n;
        }
    }

    Clock::time_point readDeadline() const { return m_readDeadline; }

    // Waits until the socket is ready for events, the deadline passes or, unless a progress rule
    // governs the reads, the single-wait timeout passes.
    bool waitFor(short events, Clock::time_point deadline, bool reading) const {
        const auto now = Clock::now();
        if (now >= deadline) {
            m_timedOut = true;
            return false;
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (!(reading && m_progressBytes > 0)) wait = std::min(wait, m_ioTimeout);
        wait = std::min(wait, std::chrono::milliseconds(std::numeric_limits<int>::max()));
        pollfd p{m_fd, events, 0};
        int r;
        do {
            r = ::poll(&p, 1, static_cast<int>(wait.count()));
        } while (r < 0 && errno == EINTR);
        if (r == 0 && Clock::now() >= deadline) m_timedOut = true;
        return r > 0;
    }

    // False once the client has closed its end (an event stream has nobody to write to).
    bool peerStillThere() const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return true;
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }

    int m_fd;
    std::string m_buffer;  // received, served from m_at on
    std::size_t m_at = 0;
    std::chrono::milliseconds m_ioTimeout;
    Clock::time_point m_readDeadline = Clock::time_point::max();
    Clock::time_point m_writeDeadline = Clock::time_point::max();
    std::size_t m_progressBytes = 0;  // 0: no progress rule
    std::chrono::milliseconds m_stall{0};
    std::size_t m_sinceCheckpoint = 0;
    mutable bool m_timedOut = false;
};

RequestConnection* RequestConnection::current() noexcept { return t_current; }

void RequestConnection::limitBodyTime(std::chrono::milliseconds timeout) {
    m_stream.setReadDeadline(Clock::now() + timeout);
}

void RequestConnection::requireProgress(std::size_t bytes, std::chrono::milliseconds stall) {
    m_stream.requireProgress(bytes, stall);
}

bool RequestConnection::timedOut() const noexcept { return m_stream.timedOut(); }

HttpConnections::HttpConnections(ConnectionLimits limits, ServeOne serve, Trusted trusted)
    : m_limits(limits), m_serve(std::move(serve)), m_trusted(std::move(trusted)) {
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a wake-up pipe");
    m_gatherer = std::thread([this] { gather(); });
    for (std::size_t i = 0; i < std::max<std::size_t>(m_limits.trustedThreads, 1); ++i) {
        m_trustedPool.threads.emplace_back([this] { work(m_trustedPool, true); });
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(m_limits.openThreads, 1); ++i) {
        m_openPool.threads.emplace_back([this] { work(m_openPool, false); });
    }
}

HttpConnections::~HttpConnections() {
    stop();
    join();
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

void HttpConnections::wakeGatherer() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
}

void HttpConnections::adopt(int socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        closeSocket(socket);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            closeSocket(socket);
            return;
        }
        m_inbox.push_back(Waiting{socket, {}, Clock::now() + m_limits.headTimeout, 0});
    }
    wakeGatherer();
}

void HttpConnections::stop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_stopping = true;
        for (const int fd : m_active) ::shutdown(fd, SHUT_RDWR);
    }
    m_trustedPool.wake.notify_all();
    m_openPool.wake.notify_all();
    wakeGatherer();
}

void HttpConnections::join() {
    if (m_gatherer.joinable()) m_gatherer.join();
    for (Pool* pool : {&m_trustedPool, &m_openPool}) {
        for (std::thread& t : pool->threads) {
            if (t.joinable()) t.join();
        }
    }
    // A connection handed from one pool to the other while both were ending.
    const std::lock_guard lock(m_mutex);
    for (Pool* pool : {&m_trustedPool, &m_openPool}) {
        for (const Waiting& w : pool->ready) closeSocket(w.fd);
        pool->ready.clear();
    }
}

std::size_t HttpConnections::waiting() const {
    const std::lock_guard lock(m_mutex);
    return m_waiting + m_inbox.size();
}

std::size_t HttpConnections::serving() const {
    const std::lock_guard lock(m_mutex);
    return m_active.size();
}

void HttpConnections::enqueue(Waiting connection, bool trusted) {
    Pool& pool = trusted ? m_trustedPool : m_openPool;
    {
        const std::lock_guard lock(m_mutex);
        pool.ready.push_back(std::move(connection));
    }
    pool.wake.notify_one();
}

void HttpConnections::gather() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    char chunk[kReadChunk];
    while (true) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            for (Waiting& w : m_inbox) waiting.push_back(std::move(w));
            m_inbox.clear();
            // Too many waiting: the ones waiting longest go first.
            while (waiting.size() > m_limits.maxWaitingConnections) {
                const auto oldest =
                    std::min_element(waiting.begin(), waiting.end(),
                                     [](const Waiting& a, const Waiting& b) { return a.deadline < b.deadline; });
                closeSocket(oldest->fd);
                waiting.erase(oldest);
            }
            m_waiting = waiting.size();
        }

        auto now = Clock::now();
        auto sleep = kGatherTick;
        for (const Waiting& w : waiting) {
            sleep = std::min(sleep, std::chrono::ceil<std::chrono::milliseconds>(
                                        std::max(w.deadline - now, Clock::duration::zero())));
        }
        polled.assign(1, pollfd{m_wakePipe[0], POLLIN, 0});
        for (const Waiting& w : waiting) polled.push_back(pollfd{w.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), static_cast<int>(sleep.count())) < 0 && errno != EINTR) {
            polled.assign(polled.size(), pollfd{-1, 0, 0});
        }
        if (polled[0].revents != 0) {
            while (::read(m_wakePipe[0], chunk, sizeof chunk) > 0) {
            }
        }

        now = Clock::now();
        std::vector<Waiting> still;
        still.reserve(waiting.size());
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            bool open = true;
            if (polled[i + 1].revents != 0) {
                while (open) {
                    const ssize_t n = ::recv(w.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        closeSocket(w.fd);
                        open = false;
                        break;
                    }
                    w.bytes.append(chunk, static_cast<std::size_t>(n));
                    const std::optional<std::size_t> head = requestHeadLength(w.bytes);
                    if ((head && *head > m_limits.maxHeadBytes) || (!head && w.bytes.size() > m_limits.maxHeadBytes)) {
                        answerAndClose(
                            w.fd, 431, "Request Header Fields Too Large",
                            "the request head is longer than " + std::to_string(m_limits.maxHeadBytes) + " bytes");
                        open = false;
                    } else if (head) {
                        const bool trusted = m_trusted(std::string_view(w.bytes).substr(0, *head));
                        enqueue(std::move(w), trusted);
                        open = false;
                    }
                }
            }
            if (open && now >= w.deadline) {
                if (w.bytes.empty()) {
                    closeSocket(w.fd);
                } else {
                    answerAndClose(w.fd, 408, "Request Timeout",
                                   "the request head did not arrive within " +
                                       std::to_string(m_limits.headTimeout.count()) + " ms");
                }
                open = false;
            }
            if (open) still.push_back(std::move(w));
        }
        waiting = std::move(still);
    }
    for (const Waiting& w : waiting) closeSocket(w.fd);
    const std::lock_guard lock(m_mutex);
    for (const Waiting& w : m_inbox) closeSocket(w.fd);
    m_inbox.clear();
    m_waiting = 0;
}

void HttpConnections::work(Pool& pool, bool trusted) {
    while (true) {
        Waiting connection;
        {
            std::unique_lock lock(m_mutex);
            pool.wake.wait(lock, [&] { return m_stopping || !pool.ready.empty(); });
            if (pool.ready.empty()) return;
            connection = std::move(pool.ready.front());
            pool.ready.pop_front();
            if (m_stopping) {
                closeSocket(connection.fd);
                continue;
            }
            m_active.insert(connection.fd);
        }
        DeadlineStream stream(connection.fd, std::move(connection.bytes), m_limits.ioTimeout);
        stream.setReadDeadline(connection.deadline);
        if (!trusted) stream.setWriteDeadline(Clock::now() + m_limits.openAnswerTimeout);
        RequestConnection control(stream, trusted);
        const bool last = connection.served + 1 >= m_limits.maxRequestsPerConnection;
        bool closed = false;
        bool ok = false;
        t_current = &control;
        try {
            ok = m_serve(stream, last, closed);
        } catch (...) {
            ok = false;
        }
        t_current = nullptr;
        const bool keep = ok && !closed && !last && !control.m_close;
        Waiting next{connection.fd, keep ? stream.takeUnread() : std::string(), Clock::now() + m_limits.headTimeout,
                     connection.served + 1};
        // A request sent right behind the last one may already be complete.
        const std::optional<std::size_t> head = requestHeadLength(next.bytes);
        const bool ready = head && *head <= m_limits.maxHeadBytes;
        const bool nextTrusted = ready && m_trusted(std::string_view(next.bytes).substr(0, *head));
        {
            const std::lock_guard lock(m_mutex);
            m_active.erase(connection.fd);
            if (!keep || m_stopping) {
                closeSocket(connection.fd);
                continue;
            }
            if (!ready) m_inbox.push_back(std::move(next));
        }
        if (ready) {
            enqueue(std::move(next), nextTrusted);
        } else {
            wakeGatherer();
        }
    }
}

}  // namespace Kestrune::Shell
