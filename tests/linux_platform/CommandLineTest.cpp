#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/CommandLine.h"

using namespace ovara;

namespace {

CommandLine parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ovara");
    return CommandLine::parse(arguments, "1.2.3");
}

}  // namespace

TEST(CommandLine, SourceAndToggleBecomeRequestsForTheRunningOvaraSourceFirst) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> requests;
        // How a later start speaks of them: as they were typed.
        std::vector<std::string> typed;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"--toggle"}, {"toggle"}, {"--toggle"}},
        {{"--source", "mic"}, {"source Mic"}, {"--source mic"}},
        {{"--source=SYSTEM"}, {"source System"}, {"--source SYSTEM"}},
        {{"--toggle", "--source", "Both"}, {"source Both", "toggle"}, {"--source Both", "--toggle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto line = parse(c.arguments);
        EXPECT_FALSE(line.error) << *line.error;
        std::vector<std::string> requests;
        std::vector<std::string> typed;
        for (const auto& request : line.requests()) {
            requests.push_back(request.line);
            typed.push_back(request.asTyped);
            if (request.line != "toggle") {
                EXPECT_EQ(sourceRequest(request.line), line.source) << request.line;
            }
        }
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(typed, c.typed);
    }
}

TEST(CommandLine, WhatItCannotTakeIsAnErrorNotAGuess) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--source", "speakers"}, {"--source"}, {"--listen"}, {"captions"}}) {
        const auto line = parse(arguments);
        EXPECT_TRUE(line.error) << ::testing::PrintToString(arguments);
        EXPECT_TRUE(line.requests().empty());
    }
    EXPECT_FALSE(sourceRequest("source mic"));  // requests carry the exact raw value
    EXPECT_FALSE(sourceRequest("toggle"));
}

TEST(CommandLine, HelpAndVersionArePrintedWithoutStarting) {
    const auto help = parse({"--help"});
    ASSERT_TRUE(help.print);
    EXPECT_NE(help.print->find("Usage: ovara"), std::string::npos);
    EXPECT_NE(help.print->find("--source"), std::string::npos);
    // The hotkey may have been changed: the help names no combination.
    EXPECT_EQ(help.print->find("Alt+T"), std::string::npos);
    EXPECT_NE(help.print->find("hotkey"), std::string::npos);
    EXPECT_EQ(parse({"--version"}).print, "Ovara 1.2.3\n");
}
