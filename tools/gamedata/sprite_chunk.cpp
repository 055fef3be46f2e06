// SPRT: bitmap sprites in the extended record form (version 3, no sequence, no
// nine-slice), each frame a page entry, with the collision masks precise sprites need.
#include <algorithm>

#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr int kSpriteRecordVersion = 3;

struct Box {
    int left, top, right, bottom;
};

// The opaque box of one frame, or 0, 0, 0, 0 when it has no opaque pixel.
Box OpaqueBox(const Image& frame)
{
    Box box{frame.width, frame.height, -1, -1};
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            if (frame.Alpha(x, y) != 0) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box.right < 0 ? Box{0, 0, 0, 0} : box;
}

// The box the runner would compute for the sprite: in automatic mode the union of the
// frames' opaque boxes started from (width - 1, height - 1, 0, 0).
Box BoundingBox(const Sprite& sprite)
{
    const int w = sprite.frames[0].width, h = sprite.frames[0].height;
    if (sprite.bboxMode == 1) {
        return {0, 0, w - 1, h - 1};
    }
    if (sprite.bboxMode == 2) {
        return {sprite.bboxLeft, sprite.bboxTop, sprite.bboxRight, sprite.bboxBottom};
    }
    Box box{w - 1, h - 1, 0, 0};
    for (const Image& frame : sprite.frames) {
        const Box b = OpaqueBox(frame);
        box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
    }
    return box;
}

// One mask over the box: rows padded to whole bytes, most significant bit first, a bit
// set where any of the frames has a non-zero alpha.
std::vector<uint8_t> Mask(const std::vector<const Image*>& frames, const Box& box)
{
    const int bytesPerRow = (box.right - box.left + 1 + 7) / 8;
    const int rows = box.bottom - box.top + 1;
    std::vector<uint8_t> bits(static_cast<size_t>(bytesPerRow) * rows, 0);
    for (const Image* frame : frames) {
        for (int y = box.top; y <= box.bottom; y++) {
            for (int x = box.left; x <= box.right; x++) {
                if (frame->Alpha(x, y) != 0) {
                    const int dx = x - box.left;
                    bits[static_cast<size_t>(y - box.top) * bytesPerRow + (dx >> 3)] |=
                        static_cast<uint8_t>(0x80 >> (dx & 7));
                }
            }
        }
    }
    return bits;
}

}  // namespace

void WriteSpriteChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "SPRT", [&] {
        out.U32(static_cast<uint32_t>(game.sprites.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.sprites.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t s = 0; s < game.sprites.size(); s++) {
            const Sprite& sprite = game.sprites[s];
            const Box box = BoundingBox(sprite);
            out.Place(records[s]);
            out.Ref(out.String(sprite.name));
            out.U32(static_cast<uint32_t>(sprite.frames[0].width));
            out.U32(static_cast<uint32_t>(sprite.frames[0].height));
            out.S32(box.left);
            out.S32(box.right);
            out.S32(box.bottom);
            out.S32(box.top);
            out.U32(sprite.transparent ? 1 : 0);
            out.U32(sprite.smooth ? 1 : 0);
            out.U32(sprite.preload ? 1 : 0);
            out.S32(sprite.bboxMode);
            out.S32(sprite.collisionKind);
            out.S32(sprite.originX);
            out.S32(sprite.originY);
            out.S32(-1);                          // the extended form follows
            out.S32(kSpriteRecordVersion);
            out.S32(0);                           // bitmap sprite
            out.F32(sprite.playbackSpeed);
            out.S32(sprite.playbackSpeedType);
            out.U32(0);                           // no sequence
            out.U32(0);                           // no nine-slice settings
            out.U32(static_cast<uint32_t>(sprite.frames.size()));
            for (int entry : context.spriteFrameEntries[s]) {
                out.Ref(context.entries[static_cast<size_t>(entry)].label);
            }
            std::vector<std::vector<uint8_t>> masks;
            if (sprite.collisionKind == 1) {
                if (sprite.separateMasks) {
                    for (const Image& frame : sprite.frames) {
                        masks.push_back(Mask({&frame}, box));
                    }
                } else {
                    std::vector<const Image*> all;
                    for (const Image& frame : sprite.frames) {
                        all.push_back(&frame);
                    }
                    masks.push_back(Mask(all, box));
                }
            }
            out.U32(static_cast<uint32_t>(masks.size()));
            for (const std::vector<uint8_t>& mask : masks) {
                out.Raw(mask.data(), mask.size());
            }
            out.Align(4);
        }
    });
}

}  // namespace gamedata
