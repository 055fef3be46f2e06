// The tileset both drawing benchmarks use: 64 tiles of 16 x 16 with a 2-pixel border,
// 8 columns on a 160 x 160 page, one frame each.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/texture_page.h"
#include "layers/tileset.h"

inline void FillBenchTileset(CTileset& tileset, QFTPageEntry* page, std::vector<uint32_t>& frames)
{
    tileset.m_pTPE = page;
    tileset.m_width = tileset.m_height = 160;
    tileset.m_tileWidth = tileset.m_tileHeight = 16;
    tileset.m_outputBorderX = tileset.m_outputBorderY = 2;
    tileset.m_columns = 8;
    tileset.m_tileCount = 64;
    tileset.m_framesPerTile = 1;
    frames.clear();
    for (uint32_t t = 0; t < 64; ++t) frames.push_back(t);
    tileset.m_pFrames = reinterpret_cast<const uint8_t*>(frames.data());
}
