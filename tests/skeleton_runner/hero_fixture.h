// The hero skeleton of tests/data/skeleton (make_hero.py) and the game-data forms the
// runner reads it in: a skeleton block (version 3, scrambled texts, page records) and a
// whole sprite record around one.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "skeleton/skeleton_instance.h"
#include "support/suite_paths.h"

inline std::vector<uint8_t> ReadData(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string ReadText(const std::string& name)
{
    const std::vector<uint8_t> bytes = ReadData(name);
    return {bytes.begin(), bytes.end()};
}

inline const std::string& HeroJson()
{
    static const std::string text = ReadText("skeleton/hero.json");
    return text;
}

inline const std::string& HeroAtlas()
{
    static const std::string text = ReadText("skeleton/hero.atlas");
    return text;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Version 3: header, page count, the scrambled texts, one record per page (no data).
inline std::vector<uint8_t> SkeletonBlock(const std::string& json, const std::string& atlas,
                                          const std::vector<std::pair<int, int>>& pages)
{
    std::vector<uint8_t> out;
    PutU32(out, 3);
    PutU32(out, 0);
    PutU32(out, uint32_t(json.size()));
    PutU32(out, uint32_t(atlas.size()));
    PutU32(out, uint32_t(pages.size()));
    std::vector<uint8_t> j(json.begin(), json.end()), a(atlas.begin(), atlas.end());
    CSkeletonSprite::Scramble(j.data(), int(j.size()));
    CSkeletonSprite::Scramble(a.data(), int(a.size()));
    out.insert(out.end(), j.begin(), j.end());
    out.insert(out.end(), a.begin(), a.end());
    for (const auto& [w, h] : pages) {
        PutU32(out, uint32_t(w));
        PutU32(out, uint32_t(h));
        PutU32(out, 0);
    }
    return out;
}

// A sprite record (extended layout, kind 2) around a skeleton block, with one page
// entry on texture 9 after it, or none (as the older blocks have).
inline std::vector<uint8_t> SkeletonSpriteRecordAround(const std::vector<uint8_t>& block, bool withEntry)
{
    std::vector<uint8_t> out;
    const int32_t words[15] = {0, 64, 64, 0, 63, 63, 0, 1, 0, 1, 1, 3, 32, 32, -1};
    for (int32_t w : words) PutU32(out, uint32_t(w));
    PutU32(out, 1);                                // record version
    PutU32(out, 2);                                // kind: skeleton
    float speed = 30.0f;
    uint32_t speedBits;
    std::memcpy(&speedBits, &speed, 4);
    PutU32(out, speedBits);
    PutU32(out, 0);
    PutU32(out, withEntry ? 1 : 0);                // page entries
    if (withEntry) PutU32(out, uint32_t(out.size() + 4 + block.size()));
    out.insert(out.end(), block.begin(), block.end());
    if (!withEntry) return out;
    const int16_t entry[11] = {0, 0, 128, 64, 0, 0, 128, 64, 128, 64, 9};
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry);
    out.insert(out.end(), bytes, bytes + sizeof entry);
    return out;
}

inline std::vector<uint8_t> SkeletonSpriteRecord(const std::string& json, const std::string& atlas)
{
    return SkeletonSpriteRecordAround(SkeletonBlock(json, atlas, {{128, 64}}), true);
}
