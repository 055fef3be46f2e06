// A suite that runs as GoogleTest shards hands its shard to every process it starts,
// and a test that re-runs its own program for one test (a fresh process with other
// settings) would then run none in most shards. Once this process has picked its
// tests, the shard settings are dropped from its environment.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ForgetShardForChildren : public testing::Environment {
public:
    void SetUp() override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

const testing::Environment* const s_forget_shard = testing::AddGlobalTestEnvironment(new ForgetShardForChildren);

}  // namespace
