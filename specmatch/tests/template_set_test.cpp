// Shared templates: a set learnt once and attached by several matchers
// matches as templates each matcher learnt itself, also on several
// threads at once and after the set is gone; attaching what does not fit
// is refused.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "spec_test_support.h"

using namespace spectest;
using testdata::Signal;

namespace {

// One run's result: its finds plus every template's score at every frame, kept for comparison
// between runs.
struct Matched {
    std::vector<SpecFind> finds;
    ScoreRecord scores;
};

// Every run uses the same threshold and the same 8192-byte pieces, so runs differ only in where
// their templates came from.
void Match(CSpecMatch& m, const std::vector<unsigned char>& input, Matched& run) {
    m.SetThreshold(0.5f);
    m.SetScoreSink(&run.scores);
    run.finds = Feed(m, input, 8192);
}

TEST(SpecTemplateSet, AttachedTemplatesMatchAsLearntOnes) {
    const Signal up = testdata::Chirp(0.7, 900.0, 3500.0, 9000.0, kRate);
    const Signal down = testdata::Chirp(0.5, 4000.0, 1000.0, 8000.0, kRate);
    const Signal silent(44100, 0.0f);
    Signal input = testdata::WhiteNoise(5 * 44100, 700.0, 41);
    testdata::MixAt(input, up, 44100);
    testdata::MixAt(input, down, 3 * 44100, 0.8);
    const std::vector<unsigned char> bytes = Bytes(input);

    CSpecMatch own;
    ASSERT_EQ(own.Init(SpecConfig{}), 1);
    auto set = std::make_unique<CSpecTemplateSet>();
    ASSERT_EQ(set->Init(SpecConfig{}), 1);
    // The silent second is refused by both, with the same text. That makes down index 1 in the set
    // and in the matcher alike.
    for (const Signal* s : {&up, &silent, &down}) {
        const std::vector<unsigned char> b = Bytes(*s);
        SpecRefusal ownWhy, setWhy;
        EXPECT_EQ(set->AddTemplate(b.data(), b.size(), Mono(), 0, &setWhy),
                  own.AddTemplate(b.data(), b.size(), Mono(), 0, &ownWhy));
        EXPECT_EQ(setWhy.text, ownWhy.text);
    }
    ASSERT_EQ(set->TemplateCount(), 2u);
    EXPECT_EQ(set->TemplateSpanSamples(1), own.TemplateSpanSamples(1));
    Matched reference;
    Match(own, bytes, reference);
    ASSERT_EQ(reference.finds.size(), 2u);

    // Two matchers share the set on two threads; the set goes first.
    CSpecMatch a, b;
    for (CSpecMatch* m : {&a, &b}) {
        ASSERT_EQ(m->Init(SpecConfig{}), 1);
        ASSERT_EQ(m->AttachTemplates(*set), 2);
        EXPECT_EQ(m->TemplateFrames(1), own.TemplateFrames(1));
    }
    // The set is destroyed before any matching, so attached templates must stay usable without it.
    set.reset();
    Matched onA, onB;
    // Both matchers run at once on separate threads, sharing what they attached.
    std::thread other([&] { Match(b, bytes, onB); });
    Match(a, bytes, onA);
    other.join();
    for (const Matched* run : {&onA, &onB}) {
        ExpectSameFinds(run->finds, reference.finds);
        EXPECT_EQ(run->scores.byTemplate, reference.scores.byTemplate);
    }
}

TEST(SpecTemplateSet, WhatDoesNotFitIsNotAttached) {
    const std::vector<unsigned char> call = Bytes(testdata::Chirp(0.5, 1000.0, 3000.0, 8000.0, kRate));
    CSpecTemplateSet set;
    ASSERT_EQ(set.Init(SpecConfig{}), 1);
    ASSERT_EQ(set.AddTemplate(call.data(), call.size(), Mono(), 0), 1);
    CSpecTemplateSet unready;
    SpecConfig otherBands;
    otherBands.bands = 48;
    SpecConfig otherBlock;
    otherBlock.blockFrames = 512;
    struct Row {
        const char* name;
        const CSpecTemplateSet& set;
        SpecConfig matcher;
        bool started;
    } rows[] = {
        {"other bands", set, otherBands, false},
        {"other block length", set, otherBlock, false},
        {"set not initialised", unready, SpecConfig{}, false},
        {"input started", set, SpecConfig{}, true},
    };
    // Each row must refuse the attach and leave the matcher with no templates.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSpecMatch m;
        ASSERT_EQ(m.Init(row.matcher), 1);
        // Sixty-four bytes, which is 32 samples, are enough to count as started input.
        if (row.started) m.Process(call.data(), 64);
        EXPECT_EQ(m.AttachTemplates(row.set), 0);
        EXPECT_EQ(m.TemplateCount(), 0u);
    }
    SpecConfig bad;
    bad.hop = 0;
    // The set refuses a bad configuration just as the matcher does.
    EXPECT_EQ(unready.Init(bad), 0);
}

}  // namespace
