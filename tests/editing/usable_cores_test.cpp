// The cores the process may use: the limits combined, and the system files they are read from.
#include "editing/usable_cores.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace pixveil {
namespace {

// Follows the core count from the text of the system files to the number of threads: the parsers
// turn text into optional limits, usable_cores combines the limits, and a CoreShare replaces the
// result on one thread while it lives. The parsing and combining tests work on literals, so they
// do not depend on the machine; the others ask the running process. A limit that is absent or
// makes no sense is nullopt, never zero.
TEST(UsableCores, CombinesAffinityAndQuota) {
    struct Case {
        const char* rule;
        CoreLimits limits;
        unsigned expected;
    };
    // The limits are the machine's threads, the affinity count and the quota in cores. A known,
    // non-zero mask replaces the machine's figure, then the quota, rounded up, may lower it, and
    // the result is at least 1: a mask of 8 with a quota of 1.5 gives 2.
    const Case cases[] = {
        {"nothing known but the machine: its threads", {16, std::nullopt, std::nullopt}, 16},
        {"the affinity mask wins over the machine (taskset -c 8,9)", {16, 2u, std::nullopt}, 2},
        {"a quota below the mask cuts it", {16, 8u, 4.0}, 4},
        {"a quota above the mask changes nothing", {16, 2u, 6.0}, 2},
        {"part of a core counts as a whole thread", {16, 8u, 1.5}, 2},
        {"a tiny quota still leaves one thread", {16, 8u, 0.05}, 1},
        {"a machine reporting no threads still gets one", {0, std::nullopt, std::nullopt}, 1},
        {"an empty mask is treated as unknown", {4, 0u, std::nullopt}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usable_cores(c.limits), c.expected) << c.rule;
}

TEST(UsableCores, ReadsQuotaFiles) {
    struct Case {
        const char* rule;
        std::optional<double> parsed;
        std::optional<double> expected;
    };
    // The quota is divided by the period, 150000 / 100000 = 1.5, and stays a fraction here, as the
    // rounding up belongs to usable_cores. The expected values are exact in binary, so comparing
    // doubles with == holds.
    const Case cases[] = {
        // cgroup v2 cpu.max
        {"v2: no limit", parse_cpu_max("max 100000\n"), std::nullopt},
        {"v2: two cores", parse_cpu_max("200000 100000\n"), 2.0},
        {"v2: one and a half cores", parse_cpu_max("150000 100000"), 1.5},
        {"v2: an empty file is no limit", parse_cpu_max(""), std::nullopt},
        {"v2: a missing period is no limit", parse_cpu_max("200000"), std::nullopt},
        {"v2: a zero period is no limit", parse_cpu_max("200000 0"), std::nullopt},
        // cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us
        {"v1: -1 is no limit", parse_cfs_quota("-1\n", "100000\n"), std::nullopt},
        {"v1: half a core", parse_cfs_quota("50000\n", "100000\n"), 0.5},
        {"v1: text that is no number is no limit", parse_cfs_quota("abc", "100000"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parsed, c.expected) << c.rule;
}

TEST(UsableCores, FindsTheCgroupsOfTheProcess) {
    // A hybrid system: v1 controllers beside the unified hierarchy; cpu shares a line.
    const CgroupMembership hybrid = parse_cgroup_membership(
        "12:pids:/user.slice\n4:cpu,cpuacct:/user.slice/app\n1:name=systemd:/x\n0::/user.slice/"
        "a:b\n");
    // Taken from the line whose controller list has cpu as one of its items; the line starting
    // with 0:: gives the unified path.
    EXPECT_EQ(hybrid.cpu_path, "/user.slice/app");
    EXPECT_EQ(hybrid.unified_path, "/user.slice/a:b") << "a colon inside the path is kept";
    // Only "cpu" itself counts, not "cpuacct" or "cpuset" alone.
    const CgroupMembership v1 = parse_cgroup_membership("3:cpuset:/\n2:cpuacct:/\n");
    EXPECT_EQ(v1.cpu_path, std::nullopt);
    EXPECT_EQ(v1.unified_path, std::nullopt);

    // The number of fields before the lone dash varies: two of these lines have a shared field and
    // two have none. The file system type therefore has to be found from the dash, not by counting
    // from the start.
    const CgroupMounts mounts = parse_cgroup_mounts(
        "24 30 0:21 / /sys/fs/cgroup rw,nosuid shared:4 - tmpfs tmpfs ro\n"
        "25 24 0:22 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw shared:5 - cgroup cgroup "
        "rw,cpu,cpuacct\n"
        "26 24 0:23 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n"
        "27 24 0:24 / /sys/fs/cgroup/uni\\040fied rw - cgroup2 cgroup2 rw,nsdelegate\n");
    ASSERT_TRUE(mounts.cpu.has_value());
    // The cpuset mount comes later in the text and must not take the place of this one.
    EXPECT_EQ(mounts.cpu->mount_point, "/sys/fs/cgroup/cpu,cpuacct");
    EXPECT_EQ(mounts.cpu->root, "/docker/abc");
    ASSERT_TRUE(mounts.unified.has_value());
    EXPECT_EQ(mounts.unified->mount_point, "/sys/fs/cgroup/uni fied") << "octal escape decoded";
}

TEST(UsableCores, TheRunningProcessGetsAtLeastOneAndNoMoreThanItsMask) {
    const CoreLimits limits = read_core_limits();
    const unsigned cores = usable_cores(limits);
    EXPECT_GE(cores, 1u);
    if (limits.affinity_count) {
        // Without a known mask only the lower bound can be checked.
        EXPECT_LE(cores, *limits.affinity_count);
    }
    // The call without arguments reads the limits itself; it matches because no CoreShare is alive
    // on this thread.
    EXPECT_EQ(usable_cores(), cores);
}

}  // namespace
}  // namespace pixveil

namespace pixveil {
namespace {

TEST(UsableCores, AShareHoldsOnItsOwnThreadOnlyAndEndsWithItsScope) {
    const unsigned cores = usable_cores();
    {
        const CoreShare outer(3);
        // Exactly 3 on any machine, even one with fewer cores: a share replaces the figure and is
        // not capped by it.
        EXPECT_EQ(usable_cores(), 3u);
        {
            const CoreShare none(0);  // never less than one
            EXPECT_EQ(usable_cores(), 1u);
        }
        EXPECT_EQ(usable_cores(), 3u) << "the inner share restores the outer one";
        unsigned elsewhere = 0;
        // The join comes before the read of elsewhere, so the plain variable needs no lock.
        std::thread([&] { elsewhere = usable_cores(); }).join();
        EXPECT_EQ(elsewhere, cores) << "another thread keeps the process's figure";
    }
    EXPECT_EQ(usable_cores(), cores);
}

}  // namespace
}  // namespace pixveil
