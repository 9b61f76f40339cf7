/*
 * Checks the hash table behind name lookups and the string list that uses such lookups to find
 * lines by text or by name. Both answer -1 for what they do not hold, and of equal keys the latest
 * one wins. The list's answers must stay right after each change that shifts or replaces lines.
 */
#include "FastIni/TStringHash.h"

#include "FastIni/THashedStringList.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

TEST(TStringHash, HashOfMatchesTheFixedFunction) {
    const struct {
        const char* key;
        std::uint32_t hash;
        std::uint32_t bucket;
    } cases[] = {
        {"", 0u, 0u},
        {"A", 4232652635u, 91u},
        {"cbPort", 45750918u, 134u},
    };
    // With 256 buckets, the key cbPort falls into 45750918 % 256 = 134.
    TStringHash table(256);
    for (const auto& c : cases) {
        EXPECT_EQ(table.HashOf(c.key), c.hash) << c.key;
        EXPECT_EQ(table.HashOf(c.key) % 256, c.bucket) << c.key;
    }
}

TEST(TStringHash, FindsTheMostRecentOfEqualKeysInSharedChains) {
    TStringHash table(1); // one bucket: every key shares a chain
    table.Add("k", 1);
    table.Add("other", 7);
    table.Add("k", 2);
    EXPECT_EQ(table.ValueOf("k"), 2);
    EXPECT_EQ(table.ValueOf("other"), 7);
    // Keys are compared by case, even within a shared chain.
    EXPECT_EQ(table.ValueOf("K"), -1);
    table.Clear();
    EXPECT_EQ(table.ValueOf("k"), -1);
}

TEST(THashedStringList, IndexesFollowEveryChange) {
    THashedStringList list;
    list.Add("a=1");
    list.Add("raw");
    list.Add("a=3");
    list.Add("=empty name");
    EXPECT_EQ(list.IndexOfName("a"), 2);
    EXPECT_EQ(list.IndexOf("raw"), 1);
    // Without an equals sign a line has no name; "=empty name" has an empty one.
    EXPECT_EQ(list.IndexOfName("raw"), -1);
    EXPECT_EQ(list.IndexOfName(""), 3);

    list.Delete(2);
    EXPECT_EQ(list.IndexOfName("a"), 0);
    EXPECT_EQ(list.IndexOf("=empty name"), 2);

    list.Put(0, "c=1");
    EXPECT_EQ(list.IndexOfName("a"), -1);
    EXPECT_EQ(list.IndexOfName("c"), 0);

    // Inserting at the front moves c=1 to 1 and raw to 2.
    list.Insert(0, "a=9");
    EXPECT_EQ(list.IndexOfName("a"), 0);
    EXPECT_EQ(list.IndexOfName("c"), 1);
    EXPECT_EQ(list.IndexOf("raw"), 2);

    list.Clear();
    EXPECT_EQ(list.IndexOfName("a"), -1);
    EXPECT_EQ(list.IndexOf("raw"), -1);
}

} // namespace
} // namespace zemra
