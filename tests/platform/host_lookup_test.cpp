// The reverse look-up's budget, with a resolver that never answers (the peer drops
// every DNS query): a name the hosts file cannot give is given up on at the budget,
// one it can give is still found.
#include "platform/host_lookup.hpp"
#include "silent_resolver.hpp"
#include "testnet.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

class ReverseLookupBudget : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(resolver_.ready()) << "needs run-in-testnet --peer"; }
    vorlan::testing::SilentResolver resolver_;
};

} // namespace

// Without the budget this look-up takes 10 s (two attempts of 5 s). The bound is
// deliberately generous: it checks that the budget holds, not how fast it is.
TEST_F(ReverseLookupBudget, UnansweredLookUpEndsAtTheBudget) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReverseLookup("198.18.0.77", 1000), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_GT(resolver_.droppedQueries(), 0) << "the query reached the silent resolver";
}

// The hosts file comes first, so its names need no answer from the resolver.
TEST_F(ReverseLookupBudget, HostsFileNamesAreStillFound) {
    EXPECT_EQ(ReverseLookup(testnet::Peer), "peer.vorlan.test");
    EXPECT_EQ(ReverseLookup("127.0.0.2", 1000), "alpha.vorlan.test");
}
