// The processors this process may use; see usable_cores.h.
#include "editing/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace pixveil {

namespace {

// Works out how many threads are worth starting from the machine's thread count, the affinity mask
// and the tightest cgroup CPU quota. read_core_limits gathers these: it takes the process's cgroup
// path from /proc/self/cgroup, matches it with a mount from /proc/self/mountinfo, and reads quota
// files from that directory upwards. usable_cores(limits) reduces them to one number, which
// usable_cores() keeps for the whole process, unless a CoreShare has put its own number in the
// calling thread's thread_share. A source that cannot be read or parsed gives nullopt and sets no
// limit of its own.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole trimmed text must be one number. from_chars stops at the first character it cannot
// use, so the end check refuses "12x", while "max" and values too large for long long fail through
// ec.
std::optional<long long> parse_integer(std::string_view text) {
    text = trim(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The parts are views into `text`, which must outlive them. Empty fields are kept: "a,,b" gives
// three parts, and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<double> quota_in_cores(long long quota, long long period) {
    // A v1 quota of -1 ends here as no limit, and a zero period never reaches the division. A
    // quota of 150000 over a period of 100000 gives 1.5.
    if (quota <= 0 || period <= 0) return std::nullopt;
    return double(quota) / double(period);
}

// mountinfo writes a space, tab, line break or backslash in a path as a three-digit octal escape.
std::string unescape_mount_path(std::string_view text) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
            octal(text[i + 3])) {
            // For the escape \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without
            // three octal digits after it is copied as it stands.
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // Reads until the stream ends instead of asking for the size first, since files under /proc
    // report a size of zero.
    text << in.rdbuf();
    return text.str();
}

std::optional<unsigned> affinity_count() {
    // The mask is sized for the machine's processors, grown while the kernel says it is short.
    for (size_t cpus = 1024; cpus <= (size_t(1) << 18); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return std::nullopt;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return count > 0 ? std::optional<unsigned>(unsigned(count)) : std::nullopt;
        // Only EINVAL, the answer for a mask that is too small, leads to another try, with 4096
        // processors after 1024 and so on up to 262144.
        if (errno != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

// The directory of the process's cgroup under `mount`, and every directory above it up to the
// mount point, innermost first; nothing when the process's path lies outside what it shows.
std::vector<std::filesystem::path> cgroup_directories(const CgroupMount& mount,
                                                      const std::string& path) {
    std::string relative;
    if (mount.root == "/") {
        relative = path;
    } else if (path == mount.root || path.starts_with(mount.root + "/")) {
        // With root "/a", the path "/a/b" leaves "/b" and "/a" itself leaves nothing. The slash
        // added in the test keeps "/ab" from passing as a child of "/a".
        relative = path.substr(mount.root.size());
    } else {
        // A container sees its own cgroup as the root of the mount while /proc names it by the
        // host's path: the mount point itself is then the process's cgroup.
        relative.clear();
    }
    std::vector<std::filesystem::path> directories;
    const std::filesystem::path top(mount.mount_point);
    // relative_path() drops the leading slash; joining an absolute path would discard `top` and
    // leave the mount.
    std::filesystem::path dir = top / std::filesystem::path(relative).relative_path();
    for (;;) {
        directories.push_back(dir);
        if (dir == top || !dir.has_parent_path() || dir.parent_path() == dir) break;
        dir = dir.parent_path();
    }
    return directories;
}

// A missing quota changes nothing, so 2.0, then 1.5, then nullopt leaves 1.5.
void keep_tightest(std::optional<double>& tightest, std::optional<double> quota) {
    if (quota && (!tightest || *quota < *tightest)) tightest = quota;
}

}  // namespace

unsigned usable_cores(const CoreLimits& limits) {
    unsigned cores = std::max(1u, limits.hardware_threads);
    if (limits.affinity_count && *limits.affinity_count > 0) cores = *limits.affinity_count;
    if (limits.quota_cores && *limits.quota_cores > 0) {
        const double allowed = std::ceil(*limits.quota_cores);
        // Converted only once it is known to be below `cores`, because a huge quota might not fit
        // an unsigned. With 8 cores, a quota of 1.5 gives 2 threads and one of 0.5 gives 1.
        if (allowed < double(cores)) cores = unsigned(allowed);
    }
    return std::max(1u, cores);
}

namespace {
thread_local unsigned thread_share = 0;  // 0: no CoreShare on this thread
}  // namespace

unsigned usable_cores() {
    // Zero can stand for "no share" because CoreShare never stores less than 1.
    if (thread_share != 0) return thread_share;
    // A fact about the process, not application data: read once, as every caller would get the
    // same answer and the mosaic asks for it on every brush dab.
    static const unsigned cores = usable_cores(read_core_limits());
    return cores;
}

// The old share is saved before the body overwrites it. The destructor writes the thread_share of
// the thread it runs on, so a share must end on the thread that made it, and nested ones in
// reverse order.
CoreShare::CoreShare(unsigned cores) : previous_(thread_share) {
    thread_share = std::max(1u, cores);
}

CoreShare::~CoreShare() {
    thread_share = previous_;
}

CoreLimits read_core_limits() {
    CoreLimits limits;
    // hardware_concurrency() may return 0 when the count is unknown.
    limits.hardware_threads = std::max(1u, std::thread::hardware_concurrency());
    limits.affinity_count = affinity_count();

    const std::optional<std::string> membership_text = read_small_file("/proc/self/cgroup");
    const std::optional<std::string> mounts_text = read_small_file("/proc/self/mountinfo");
    if (!membership_text || !mounts_text) return limits;
    const CgroupMembership membership = parse_cgroup_membership(*membership_text);
    const CgroupMounts mounts = parse_cgroup_mounts(*mounts_text);

    if (membership.unified_path && mounts.unified) {
        // A quota on a parent cgroup also binds the processes below it, so each level is read; a
        // directory without a readable cpu.max is passed over.
        for (const auto& dir : cgroup_directories(*mounts.unified, *membership.unified_path)) {
            if (const auto text = read_small_file(dir / "cpu.max"))
                keep_tightest(limits.quota_cores, parse_cpu_max(*text));
        }
    }
    // Both hierarchies can be present at once. They feed the same quota_cores, so the tighter one
    // wins.
    if (membership.cpu_path && mounts.cpu) {
        for (const auto& dir : cgroup_directories(*mounts.cpu, *membership.cpu_path)) {
            const auto quota = read_small_file(dir / "cpu.cfs_quota_us");
            const auto period = read_small_file(dir / "cpu.cfs_period_us");
            if (quota && period)
                keep_tightest(limits.quota_cores, parse_cfs_quota(*quota, *period));
        }
    }
    return limits;
}

std::optional<double> parse_cpu_max(std::string_view text) {
    const std::vector<std::string_view> fields = split(trim(text), ' ');
    // "150000 100000" gives 1.5 cores; a line with any other number of fields counts as
    // unreadable.
    if (fields.size() != 2) return std::nullopt;
    const std::optional<long long> quota = parse_integer(fields[0]);  // "max" is no number
    const std::optional<long long> period = parse_integer(fields[1]);
    if (!quota || !period) return std::nullopt;
    return quota_in_cores(*quota, *period);
}

std::optional<double> parse_cfs_quota(std::string_view quota, std::string_view period) {
    const std::optional<long long> q = parse_integer(quota);
    const std::optional<long long> p = parse_integer(period);
    if (!q || !p) return std::nullopt;
    return quota_in_cores(*q, *p);
}

CgroupMembership parse_cgroup_membership(std::string_view text) {
    CgroupMembership membership;
    for (std::string_view line : split(text, '\n')) {
        // "<id>:<controllers>:<path>"; the path itself may contain colons.
        const size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(trim(line.substr(second + 1)));
        // A v2 line such as "0::/app" has the id 0 and no controllers.
        if (id == "0" && controllers.empty()) {
            membership.unified_path = path;
            continue;
        }
        for (std::string_view controller : split(controllers, ',')) {
            // Names are compared whole after the split, so "cpu,cpuacct" matches through its first
            // name and "cpuset" does not.
            if (controller == "cpu") membership.cpu_path = path;
        }
    }
    return membership;
}

CgroupMounts parse_cgroup_mounts(std::string_view text) {
    CgroupMounts mounts;
    for (std::string_view line : split(text, '\n')) {
        // "<id> <parent> <major:minor> <root> <mount point> <options> [optional...] - <type>
        // <source> <super options>"
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        // The number of optional fields varies, so each half is counted from its own start: root
        // and mount point in `head`, type and super options in `tail`.
        const std::vector<std::string_view> head = split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
        if (head.size() < 5 || tail.size() < 3) continue;
        // CgroupMount holds the mount point first, the reverse of the order in the line.
        // Unescaping waits until after the split, so an escaped space cannot cut a path in two.
        const CgroupMount mount{unescape_mount_path(head[4]), unescape_mount_path(head[3])};
        if (tail[0] == "cgroup2") {
            // The first cgroup2 mount listed is kept, as is the first v1 mount with "cpu" below.
            if (!mounts.unified) mounts.unified = mount;
        } else if (tail[0] == "cgroup") {
            for (std::string_view option : split(trim(tail[2]), ',')) {
                if (option == "cpu" && !mounts.cpu) mounts.cpu = mount;
            }
        }
    }
    return mounts;
}

}  // namespace pixveil
