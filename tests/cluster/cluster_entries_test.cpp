// The cluster's readers of outside data: Redis addresses, work entries and
// events as another machine (or a tampering hand) may have written them.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include "cluster/bounded_replies.h"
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

// A server's array headers are believed only up to a bound: nested headers
// announcing billions of elements fail the reader instead of the process;
// ordinary replies come out as hiredis builds them.
TEST(BoundedReplies, HugeAnnouncedArraysFailTheReaderOrdinaryRepliesPass) {
    struct Case {
        std::string bytes;
        bool ok;
    };
    const std::string huge = "*" + std::to_string(kMaxReplyElements + 1) + "\r\n";
    const Case cases[] = {
        {"*2\r\n$3\r\nabc\r\n*2\r\n:7\r\n$-1\r\n", true},
        {"*2000000000\r\n", false},
        {"*3\r\n*2000000\r\n*2000000\r\n*2000000\r\n", false},
        {huge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 24));
        ReplyBudget budget;
        redisReader* reader = redisReaderCreate();
        ASSERT_NE(reader, nullptr);
        BoundReplies(reader, &budget);
        redisReaderFeed(reader, c.bytes.data(), c.bytes.size());
        void* reply = nullptr;
        EXPECT_EQ(redisReaderGetReply(reader, &reply) == REDIS_OK, c.ok);
        if (c.ok) {
            ASSERT_NE(reply, nullptr);
            const auto* array = static_cast<const redisReply*>(reply);
            ASSERT_EQ(array->elements, 2u);
            EXPECT_EQ(std::string(array->element[0]->str, array->element[0]->len), "abc");
            EXPECT_EQ(array->element[1]->element[0]->integer, 7);
            EXPECT_EQ(array->element[1]->element[1]->type, REDIS_REPLY_NIL);
            freeReplyObject(reply);
        }
        redisReaderFree(reader);
    }
}

}  // namespace
}  // namespace mv::cluster
