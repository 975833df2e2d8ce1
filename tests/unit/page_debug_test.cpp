// The page's debugging session: a program that cannot run, and a fault as
// the page's run reports it, gone back from.

#include <gtest/gtest.h>

#include <vector>

#include "page/debug.hpp"

namespace quelbrin {
namespace {

using page::Problem;

TEST(PageDebug, ARefusedProgramHasNoSession) {
    const page::DebugStart start = page::startDebugging("INIT 1;\nJMC 9;\nJMP 0;\n", targetLinux);
    EXPECT_EQ(start.session, nullptr);
    EXPECT_EQ(start.problems, (std::vector<Problem>{{2, 5, "error", "label_9 is not defined"}}));
}

TEST(PageDebug, AFaultIsSaidAsTheRunSaysItAndCanBeGoneBackFrom) {
    // Line 3 calls the routine of line 5, whose DIV on line 9 divides by 0.
    const page::DebugStart start =
        page::startDebugging("INIT 1;\nPUSH;\nCALL 5;\nJMP 0;\nINIT 0;\nLIT 1;\nLIT 0;\n\nDIV;\nRET 0;\n", targetLinux);
    ASSERT_NE(start.session, nullptr) << start.messages;
    EXPECT_EQ(start.messages, "");
    run::Debugger& session = *start.session;
    EXPECT_EQ(session.continueRun(), run::Stop::faulted);
    EXPECT_EQ(page::faultMessages(session),
              "program.txt:9:1: error: division by 0\n"
              "program.txt:3:1: note: called from here\n");
    ASSERT_TRUE(session.stepBack());
    EXPECT_FALSE(session.finished());
    EXPECT_EQ(session.currentLine(), 9);
    EXPECT_EQ(session.frameCount(), 1u);
    EXPECT_EQ(session.step(), run::Stop::faulted);
}

}  // namespace
}  // namespace quelbrin
