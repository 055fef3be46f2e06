// The path chunk (Path_Load) from outside bytes. The input is the game data image; its
// first word says where the chunk body starts (fuzz/chunk_image.py), and the body runs
// to the image's end. An accepted chunk must give paths whose curves stay within the
// subdivision's bound and whose positions and lookups answer; a refused one must leave
// the list as it was (here: one path made beforehand).
#include <cmath>
#include <cstdint>

#include "core/game_chunk.h"
#include "support/game_file_image.h"
#include "support/harness.h"
#include "world/path.h"

namespace {

void Probe()
{
    for (int i = 0; i < Path_Number(); ++i) {
        CPath* p = Path_Data(i);
        if (p == nullptr) continue;
        fuzz::Check(Path_Find(Path_Name(i)) <= i, "a name finds its path or an earlier one");
        const int64_t n = p->GetCount();
        fuzz::Check(p->GetComputedCount() <= n * 255 + 2, "a curve adds at most 255 points a piece");
        const CPathComputed* c = p->GetComputed();
        if (std::isfinite(p->GetPathLength()))
            for (int j = 1; j < p->GetComputedCount(); ++j)
                fuzz::Check(c[j].distance >= c[j - 1].distance, "distances never fall");
        for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, NAN}) {
            float x, y, speed;
            p->GetPosition(t, x, y, speed);
        }
        float cx, cy;
        p->Center(cx, cy);
        p->GetPoint(int(n));
        p->Reverse();
        p->Rotate(33.0f);
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    {
        // A smooth path holds up to 255 computed points of 16 bytes for each 12-byte
        // point, and up to 2.5 times that while its array grows by half.
        fuzz::MemoryBudget budget(size * 16);
        ChunkBudget account("PATH", image.BodySize());   // as the walk opens it
        Path_Init();
        const int before = Path_Add();
        if (Path_Load(image.Body(), image.BodySize(), image.Base())) Probe();
        else fuzz::Check(Path_Number() == 1 && Path_Exists(before), "a refused chunk leaves the list as it was");
        Path_Quit();
    }
    GameData_ClearError();
    return 0;
}
