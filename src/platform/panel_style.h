// What the panels drawn in the game's window share (the message window, the file
// panel, the download panels): their colours, as the drawing layer takes them
// (0xBBGGRR), the built-in font's line gap, and the virtual keys their fields read.
#pragma once

#include <cstdint>

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }

constexpr uint32_t kBlack = 0, kText = Rgb(235, 235, 235), kBox = Rgb(200, 200, 200), kField = Rgb(255, 255, 255);
constexpr uint32_t kButton = Rgb(64, 64, 64), kButtonOver = Rgb(96, 112, 160);
constexpr int kTextGap = 20;                      // line separation of the built-in font

constexpr int32_t kKeyBackspace = 8, kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32, kKeyDelete = 46;
