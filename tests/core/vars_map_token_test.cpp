// A variable map's token (StructVarsMap::Token): a reader that kept a name's value slot
// under a token may use it while the map still holds that token. Whatever is done to
// the map, a token it still holds means every name it held still has the slot it had,
// and a token it gave up is never given again, to it or to another map.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "core/object_base.h"
#include "core/rvalue.h"

namespace {

constexpr int kFirstSlot = 500;
constexpr int kHeld = 5;                          // names the map holds before each change

// Value slots the test owns: the map only holds them.
class Slots {
public:
    RValue* Next()
    {
        m_values.emplace_back();
        return &m_values.back();
    }

private:
    std::deque<RValue> m_values;                  // never moves what it holds
};

struct Change {
    const char* what;
    std::function<void(StructVarsMap&, Slots&)> apply;
    bool keepsToken;
};

TEST(VarsMapToken, AChangeKeepsTheTokenOnlyWhileEveryNameKeepsItsSlot)
{
    const Change changes[] = {
        {"a name added", [](StructVarsMap& m, Slots& s) { m.Insert(kFirstSlot + kHeld, s.Next()); }, true},
        {"grown and rehashed past its block",
         [](StructVarsMap& m, Slots& s) {
             for (int i = 0; i < 200; ++i) m.Insert(kFirstSlot + kHeld + i, s.Next());
         },
         true},
        {"a held name given its own slot again",
         [](StructVarsMap& m, Slots&) { m.Insert(kFirstSlot + 1, m.Find(kFirstSlot + 1)); }, true},
        {"an absent name deleted", [](StructVarsMap& m, Slots&) { EXPECT_FALSE(m.DeleteCheckKey(kFirstSlot - 1)); },
         true},
        {"a held name given another slot", [](StructVarsMap& m, Slots& s) { m.Insert(kFirstSlot + 2, s.Next()); },
         false},
        {"a held name deleted", [](StructVarsMap& m, Slots&) { EXPECT_TRUE(m.DeleteCheckKey(kFirstSlot + 3)); },
         false},
        {"a held name deleted and added again",
         [](StructVarsMap& m, Slots& s) {
             m.DeleteCheckKey(kFirstSlot);
             m.Insert(kFirstSlot, s.Next());
         },
         false},
        {"emptied", [](StructVarsMap& m, Slots&) { m.Clear(); }, false},
    };
    std::set<uint32_t> given;
    for (const bool packed : {false, true}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.what) + (packed ? " (packed map)" : ""));
            Slots slots;
            StructVarsMap* map = packed ? StructVarsMap::Make(8, 4) : new StructVarsMap();
            EXPECT_EQ(map->m_token, 0u) << "a new map holds no token";
            std::vector<RValue*> held;
            for (int i = 0; i < kHeld; ++i) {
                RValue* value = map->TakeValue();
                held.push_back(value != nullptr ? value : slots.Next());
                map->Insert(kFirstSlot + i, held.back());
            }
            const uint32_t token = map->Token();
            ASSERT_NE(token, 0u);
            EXPECT_EQ(map->Token(), token) << "asked again, unchanged";
            EXPECT_TRUE(given.insert(token).second) << "a token was given twice";
            change.apply(*map, slots);
            EXPECT_EQ(map->m_token == token, change.keepsToken);
            if (map->m_token == token) {
                for (int i = 0; i < kHeld; ++i) EXPECT_EQ(map->Find(kFirstSlot + i), held[size_t(i)]) << i;
            } else {
                const uint32_t next = map->Token();
                EXPECT_NE(next, 0u);
                EXPECT_TRUE(given.insert(next).second) << "a token was given twice";
            }
            StructVarsMap::Destroy(map);
        }
    }
}

}  // namespace
