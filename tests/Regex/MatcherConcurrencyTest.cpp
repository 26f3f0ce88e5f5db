// One interpreter of each kind shared by several threads, each with its own results: matching
// only reads the tables and the DFA, so every thread sees what a lone thread sees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

const wchar_t* const kTexts[] = {L"xx(ab)(ab)", L"(abab)c", L"--", L"(b)(a)(ab)"};

// Offsets and lengths of every match of both matchers over every text, as one list.
std::vector<nint> Scan(PureInterpretor& pure, RichInterpretor& rich) {
    std::vector<nint> found;
    for (const wchar_t* text : kTexts) {
        for (const wchar_t* read = text; *read; read++) {
            PureResult pureResult;
            if (pure.MatchHead(read, text, pureResult))
                found.push_back(pureResult.length);
            found.push_back(pure.GetRelatedFinalState(pure.Transit(*read, pure.GetStartState())));
            RichResult richResult;
            if (rich.MatchHead(read, text, richResult)) {
                found.push_back(richResult.length);
                for (nint i = 0; i < richResult.captures.size(); i++) {
                    found.push_back(richResult.captures[i].start);
                    found.push_back(richResult.captures[i].length);
                }
            }
        }
    }
    return found;
}

TEST(MatcherConcurrencyTest, ThreadsShareOneInterpretorOfEachKind) {
    const std::wstring pattern = L"(\\((?[ab]+)\\))+";
    auto pure = regex_test::CompilePure(pattern);
    auto rich = regex_test::CompileRich(pattern);
    pure->PrepareForRelatedFinalStateTable();  // the one write, before sharing
    const std::vector<nint> expected = Scan(*pure, *rich);

    std::vector<std::vector<nint>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++)
                seen[t] = Scan(*pure, *rich);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<nint>& one : seen)
        EXPECT_EQ(expected, one);
}

}  // namespace
