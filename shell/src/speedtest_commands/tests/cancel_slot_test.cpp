/*
 * Checks the slot's rules on local CancelSlot objects, that copies of a token share one state, and
 * that the speedtest_cancel command, run through run_task, acts on the process-wide slot.
 */
#include "shell/src/speedtest_commands/cancel_slot.hpp"
#include "shell/src/speedtest_commands/speedtest_commands.hpp"
#include "shell/src/speedtest_commands/tests/run_task.hpp"

#include <gtest/gtest.h>

namespace zuvo::speedtest {
namespace {

TEST(CancelSlot, ArmingCancelsTheTokenFoundBeforeStoringItsOwn) {
    CancelSlot slot;
    CancelToken first;
    CancelToken second;
    slot.arm(first);
    EXPECT_FALSE(first.is_cancelled());
    slot.arm(second);
    EXPECT_TRUE(first.is_cancelled());
    EXPECT_FALSE(second.is_cancelled());
    EXPECT_TRUE(slot.holds(second));
}

TEST(CancelSlot, CancelTakesTheTokenOutAndCancelsIt) {
    CancelSlot slot;
    CancelToken token;
    slot.arm(token);
    slot.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_TRUE(slot.empty());
    slot.cancel(); // an empty slot is no error
    EXPECT_TRUE(slot.empty());
}

TEST(CancelSlot, EndingAnOlderRunLeavesTheNewerRunsToken) {
    CancelSlot slot;
    CancelToken older;
    CancelToken newer;
    slot.arm(older);
    slot.arm(newer);
    // older is no longer in the slot, so releasing it does nothing and the newer run stays
    // cancellable.
    slot.release(older);
    EXPECT_TRUE(slot.holds(newer));
    slot.release(newer);
    EXPECT_TRUE(slot.empty());
}

TEST(CancelToken, CopiesShareOneState) {
    CancelToken token;
    const CancelToken copy = token;
    EXPECT_EQ(copy, token);
    // A freshly made token has its own state and never equals an existing one.
    EXPECT_NE(CancelToken(), token);
    copy.cancel();
    // A second cancel is allowed, and cancelling through the copy shows on the original.
    copy.cancel();
    EXPECT_TRUE(token.is_cancelled());
}

TEST(SpeedtestCancel, AnswersNullWithAndWithoutARun) {
    CancelToken token;
    // This test uses the process-wide slot and leaves it empty. The second cancel shows that an
    // empty slot still answers null.
    speedtest_cancel_slot().arm(token);
    EXPECT_EQ(testing::run_task(speedtest_cancel()), shell::json_null());
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_TRUE(speedtest_cancel_slot().empty());
    EXPECT_EQ(testing::run_task(speedtest_cancel()), shell::json_null());
}

} // namespace
} // namespace zuvo::speedtest
