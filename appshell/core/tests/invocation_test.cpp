/*
 * Tests that copies of one Responder share a single answer, so only the first resolve or reject
 * reaches the callback, and that the callback receives the answer unchanged.
 */
#include "appshell/core/invocation.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(Responder, AnswersExactlyOnceEvenWhenCopiesRace) {
    std::atomic<int> answers{0};
    appshell::Responder responder([&](appshell::InvokeAnswer) { ++answers; });

    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
        // Each thread owns a copy; even threads resolve and odd ones reject, so both kinds of
        // answer race.
        threads.emplace_back([copy = responder, i] {
            if (i % 2 == 0) {
                copy.resolve("null");
            } else {
                copy.reject("no");
            }
        });
    }
    // Clearing the vector joins every jthread, so all answers are in before the count is read.
    threads.clear();
    EXPECT_EQ(answers.load(), 1);
}

TEST(Responder, CarriesTheAnswerItWasGiven) {
    std::optional<appshell::InvokeAnswer> seen;
    appshell::Responder responder([&](appshell::InvokeAnswer answer) { seen = answer; });
    responder.reject("Command x not found");
    ASSERT_TRUE(seen);
    ASSERT_TRUE(std::holds_alternative<appshell::Rejected>(*seen));
    EXPECT_EQ(std::get<appshell::Rejected>(*seen).error, "Command x not found");
}

} // namespace
