// How many threads the process can keep busy: the processors its affinity mask allows, cut
// down to its cgroup's CPU quota. std::thread::hardware_concurrency() counts every processor of
// the machine, so under `taskset` or in a container with a quota it starts threads that only
// wait for one another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pixveil {

// What the system says about the processors this process may use.
struct CoreLimits {
    unsigned hardware_threads = 1;           // every processor of the machine
    std::optional<unsigned> affinity_count;  // processors in the affinity mask, if known
    std::optional<double> quota_cores;       // the tightest cgroup CPU quota, in cores
};

// At least one; at most the affinity count (or the machine's threads when it is unknown), and a
// quota of q cores allows ceil(q) threads, since a thread that runs part of the time still
// finishes its share sooner than it would if its work were queued behind another's.
unsigned usable_cores(const CoreLimits& limits);

// The cores the running process may use, read from the system once and then remembered; on a
// thread inside a CoreShare, that share.
unsigned usable_cores();

// While it lives, usable_cores() on the thread that made it answers `cores` (at least 1): a
// thread that shares the process's cores with others doing the same (the batch's workers, a
// file each) then splits its own work into that many parts only, and the threads started for
// all of them together stay near the number of cores. Results never depend on it. Shares nest;
// each restores the one before.
class CoreShare {
  public:
    explicit CoreShare(unsigned cores);
    ~CoreShare();
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

  private:
    unsigned previous_;
};

// What the system reports, read now: the affinity mask and the quotas of the process's cgroup
// and of every cgroup above it, in cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us).
CoreLimits read_core_limits();

// ---- Parsers of the system's files, pure so that tests can feed them text

// cgroup v2 "cpu.max": "<quota> <period>" in microseconds, or "max <period>" for no limit.
// The quota in cores, or nothing when unlimited or unreadable.
std::optional<double> parse_cpu_max(std::string_view text);

// cgroup v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"; a quota of -1 means no limit.
std::optional<double> parse_cfs_quota(std::string_view quota, std::string_view period);

// Where the process sits in its cgroups, from "/proc/self/cgroup".
struct CgroupMembership {
    std::optional<std::string> unified_path;  // the "0::<path>" line of cgroup v2
    std::optional<std::string> cpu_path;      // the v1 hierarchy whose controllers include "cpu"
};
CgroupMembership parse_cgroup_membership(std::string_view proc_self_cgroup);

// One mounted cgroup hierarchy from "/proc/self/mountinfo": the mount point, and the cgroup
// path that it shows at that point (not "/" inside a container that sees only its own part).
struct CgroupMount {
    std::string mount_point;
    std::string root;
};
struct CgroupMounts {
    std::optional<CgroupMount> unified;  // filesystem type cgroup2
    std::optional<CgroupMount> cpu;      // filesystem type cgroup with the "cpu" option
};
CgroupMounts parse_cgroup_mounts(std::string_view proc_self_mountinfo);

}  // namespace pixveil
