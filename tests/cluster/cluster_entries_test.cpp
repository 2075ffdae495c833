// The cluster's readers of outside data: Redis addresses, work entries and
// events as another machine (or a tampering hand) may have written them.
#include <gtest/gtest.h>

#include "cluster/cluster_entries.h"
#include "cluster/redis_url.h"

namespace mv::cluster {
namespace {

TEST(RedisUrl, FormsTakenAndRefused) {
    struct Case {
        const char* text;
        bool ok;
        const char* display;  // or the error's beginning
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"redis://localhost:6380/2", true, "redis://localhost:6380/2", "", ""},
        {"redis://app:p%40ss@10.0.0.5:7000", true, "redis://app@10.0.0.5:7000", "app", "p@ss"},
        {"redis://:only@h", true, "redis://h:6379", "", "only"},
        {"redis://[::1]:6379", true, "redis://[::1]:6379", "", ""},
        {"unix:///run/redis.sock", true, "unix:///run/redis.sock", "", ""},
        {"unix://relative", false, "unix:// needs", "", ""},
        {"redis://h:0", false, "the port", "", ""},
        {"redis://h:", false, "the port", "", ""},
        {"redis://:pw@", false, "no host", "", ""},
        {"redis://h/x", false, "the database", "", ""},
        {"redis://u:%zz@h", false, "a bad %-escape", "", ""},
        {"http://h", false, "the address must", "", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto url = ParseRedisUrl(c.text, error);
        SCOPED_TRACE(c.text);
        ASSERT_EQ(url.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error.rfind(c.display, 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(url->Display(), c.display);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->password, c.password);
    }
}

TEST(WorkEntry, CorruptedEntriesAreNamed) {
    struct Case {
        FieldList fields;
        const char* error;  // empty: taken
    };
    const Case cases[] = {
        {{{"row", "4"}, {"address", "a@b.test"}, {"try", "1"}}, ""},
        {{{"address", "a@b.test"}}, "the entry has no row number"},
        {{{"row", "-1"}, {"address", "a@b.test"}}, "the entry has no row number"},
        {{{"row", "10"}, {"address", "a@b.test"}}, "row 10 lies outside the run"},
        {{{"row", "4x"}, {"address", "a@b.test"}}, "the entry has no row number"},
        {{{"row", "4"}}, "the entry has no address"},
        {{{"row", "4"}, {"address", "a@b.test"}, {"try", "99"}}, "the entry has a bad try"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto item = ReadWorkItem({"1-1", c.fields, false}, 10, error);
        EXPECT_EQ(item.has_value(), *c.error == '\0') << error;
        if (*c.error != '\0') {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

TEST(Event, AResultComesBackAsItWasWritten) {
    FindingRecord record{7, "a@b.test", 550, {}};
    record.finding.verdict = Verdict::kUndeliverable;
    record.finding.reason = Reason::kMailboxUnknown;
    const std::vector<std::string> transcript = {"Connected", "", "550 no\rsuch"};
    const FieldList fields = {{"type", "result"},
                              {"row", "7"},
                              {"worker", "w1"},
                              {"final", "0"},
                              {"due", "1700000000123"},
                              {"finding", FormatFindingLine(record)},
                              {"transcript", JoinTranscript(transcript)}};
    std::string error;
    const auto e = ReadEvent({"1-1", fields, false}, error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->record, record);
    EXPECT_EQ(e->transcript, transcript);
    EXPECT_FALSE(e->final);
    EXPECT_EQ(e->due, 1700000000123);
    // A result whose findings name another row, or none, is refused.
    FieldList wrongRow = fields;
    wrongRow[1].second = "8";
    EXPECT_FALSE(ReadEvent({"1-2", wrongRow, false}, error));
    EXPECT_FALSE(ReadEvent({"1-3", {{"type", "result"}, {"row", "7"}}, false}, error));
    EXPECT_FALSE(ReadEvent({"1-4", {{"type", "party"}}, false}, error));
}

}  // namespace
}  // namespace mv::cluster
