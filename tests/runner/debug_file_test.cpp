// The debug file beside the game file: its name, its size check, and the tables of
// debug records and source texts by code index.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "runner/start_up.h"
#include "script/code_entry.h"
#include "support/output_capture.h"

namespace {

// "FORM", the length of the rest, then the chunks; words little-endian.
class DebugFileBuilder {
public:
    void Chunk(const char* tag, const std::vector<uint32_t>& words)
    {
        Append(tag);
        Word(uint32_t(words.size() * 4));
        for (uint32_t w : words) Word(w);
    }
    uint32_t Size() const { return uint32_t(m_rest.size() + 8); }
    void Word(uint32_t w) { m_rest.insert(m_rest.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); }
    std::vector<uint8_t> Bytes(int lengthDelta = 0) const
    {
        std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
        const uint32_t length = uint32_t(int(m_rest.size()) + lengthDelta);
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        out.insert(out.end(), m_rest.begin(), m_rest.end());
        return out;
    }

private:
    void Append(const char* tag) { m_rest.insert(m_rest.end(), tag, tag + 4); }
    std::vector<uint8_t> m_rest;
};

TEST(DebugFile, NameBesideTheGameFile)
{
    EXPECT_EQ(DebugFileName("data/game.ios"), "data/game.qfdebug");
    EXPECT_EQ(DebugFileName("/a.b/game"), "");    // the dot is the folder's
    EXPECT_EQ(DebugFileName("game"), "");
    EXPECT_EQ(DebugFileName("x.y.ios"), "x.y.qfdebug");
}

TEST(DebugFile, RecordsAndSourcesByCodeIndex)
{
    OutputCapture capture;
    // Layout: header 8, DBGI at 8 (8 + 28 bytes), SCPT at 44 (8 + 12), then a chunk the
    // reader passes over whose data (at 72) holds the record, at 84 the source text's
    // offset and at 88 the text.
    DebugFileBuilder b;
    b.Chunk("DBGI", {3, 1, 9, uint32_t(-1), 2, 0, 72});   // indices 1, 9 (none), -1; records 0 and 72
    b.Chunk("SCPT", {2, 84, 0});
    b.Chunk("DATA", {2, 10, 20, 88, 0x00637273});        // record (two words), then "src"
    std::vector<uint8_t> file = b.Bytes();
    ASSERT_EQ(file.size(), 92u);
    ASSERT_TRUE(LoadDebugInfo(file.data(), uint32_t(file.size())));
    const uint8_t* record = GetDebugInfo(0);      // records lie at any byte offset: read by bytes
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ReadU32(record), 2u);
    EXPECT_EQ(ReadU32(record + 4), 10u);
    EXPECT_EQ(GetDebugInfo(1), nullptr);           // index past the records
    EXPECT_EQ(GetDebugInfo(2), nullptr);
    EXPECT_EQ(GetDebugInfo(3), nullptr);
    EXPECT_STREQ(GetDebugScript(0), "src");
    EXPECT_EQ(GetDebugScript(1), nullptr);
    LoadDebugInfo(nullptr, 0);

    // A file whose header length disagrees with its size is not read.
    std::vector<uint8_t> wrong = b.Bytes(4);
    LoadDebugInfo(wrong.data(), uint32_t(wrong.size()));
    EXPECT_EQ(GetDebugInfo(0), nullptr);
    LoadDebugInfo(nullptr, 0);
}

// The debug file's image is the runner form's: freed when the form finalises at
// shut-down, with its tables forgotten.
TEST(DebugFile, TheRunnerFormFreesTheDebugFileAtShutDown)
{
    OutputCapture capture;
    DebugFileBuilder b;
    b.Chunk("DBGI", {1, 0, 1, 16});
    b.Chunk("DATA", {7});
    const std::vector<uint8_t> bytes = b.Bytes();
    g_pDebugFile = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(g_pDebugFile, bytes.data(), bytes.size());
    g_DebugFileSize = int32_t(bytes.size());
    ASSERT_TRUE(LoadDebugInfo(g_pDebugFile, uint32_t(g_DebugFileSize)));
    ASSERT_NE(GetDebugInfo(0), nullptr);
    FINALIZE_Runner_Form();
    EXPECT_EQ(g_pDebugFile, nullptr);             // freed: LeakSanitizer says so otherwise
    EXPECT_EQ(g_DebugFileSize, 0);
    EXPECT_EQ(GetDebugInfo(0), nullptr);
}

}  // namespace
