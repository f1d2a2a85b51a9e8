#include "engine/base/system_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace Kestrune {
namespace {

// At or above this a control group's limit means "none" (version 1 writes a page-rounded
// 2^63 - 1).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 60;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> number(std::string_view text) {
    text = trimmed(text);
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The directories of the memory control groups this process is in, innermost first, each up to
// its hierarchy's mount: version 2 ("0::/path") under /sys/fs/cgroup, version 1 ("N:...memory...:
// /path") under /sys/fs/cgroup/memory.
std::vector<std::pair<std::string, bool>> controlGroups() {
    std::vector<std::pair<std::string, bool>> out;  // directory, version 2
    const std::string text = fileText("/proc/self/cgroup");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string path(line.substr(second + 1));
        const bool v2 = line.substr(0, first) == "0" && controllers.empty();
        const bool v1 = controllers.find("memory") != std::string_view::npos;
        if (!v2 && !v1) continue;
        const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        // Inside a namespace the mount may already be the group itself: the root counts too.
        while (true) {
            out.emplace_back(root + path, v2);
            if (path.empty() || path == "/") break;
            path.erase(path.rfind('/'));
        }
    }
    return out;
}

}  // namespace

namespace detail {

std::optional<std::uint64_t> memAvailable(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = 0;
    while (at < meminfo.size()) {
        const std::size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line = trimmed(line.substr(key.size()));
        if (line.size() < 3 || line.substr(line.size() - 3) != " kB") return std::nullopt;
        const auto kib = number(line.substr(0, line.size() - 3));
        if (!kib || *kib > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> limitLeft(std::string_view limit, std::string_view usage) {
    if (trimmed(limit) == "max") return std::nullopt;
    const auto l = number(limit);
    const auto u = number(usage);
    if (!l || !u || *l >= kNoLimit) return std::nullopt;
    return *l > *u ? *l - *u : 0;
}

}  // namespace detail

std::uint64_t availableMemoryBytes() {
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    if (const auto fromSystem = detail::memAvailable(fileText("/proc/meminfo"))) available = *fromSystem;
    for (const auto& [directory, v2] : controlGroups()) {
        const auto left =
            v2 ? detail::limitLeft(fileText(directory + "/memory.max"), fileText(directory + "/memory.current"))
               : detail::limitLeft(fileText(directory + "/memory.limit_in_bytes"),
                                   fileText(directory + "/memory.usage_in_bytes"));
        if (left) available = std::min(available, *left);
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The first field of statm: the address space in use, in pages.
        const std::string statm = fileText("/proc/self/statm");
        const auto pages = number(std::string_view(statm).substr(0, statm.find(' ')));
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages && pageSize > 0) {
            const std::uint64_t used = *pages * static_cast<std::uint64_t>(pageSize);
            const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
            available = std::min(available, cap > used ? cap - used : 0);
        }
    }
    return available;
}

}  // namespace Kestrune
