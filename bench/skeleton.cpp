// Posing skeleton instances: 100 skeletons of 50 bones in a chain, each playing an
// animation that turns every bone, posed one frame further per round (animation state,
// world transforms, both bounds). The peer does the same chains' world matrices as
// plain affine products over float arrays, with the same rotations computed directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "peer_ratio.h"
#include "skeleton/skeleton_instance.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 50;

// Builds the skeleton as text: b0 is the root, and each later bone names the one before it as
// parent and sits 4 units along that parent's x axis. Every bone gets the same rotate timeline, 0
// degrees at time 0 to 30 at time 1.
std::string ChainJson()
{
    std::string bones = R"({"name": "b0"})", timelines;
    for (int i = 1; i < kBones; ++i)
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
                 R"(", "x": 4, "length": 4})";
    for (int i = 0; i < kBones; ++i)
        timelines += std::string(i > 0 ? ", " : "") + R"("b)" + std::to_string(i) +
                     R"(": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 30}]})";
    // The slot names b49, the last bone when kBones is 50, so a change of kBones has to change
    // this name too.
    return R"({"bones": [)" + bones + R"(], "slots": [{"name": "hit", "bone": "b49", "attachment": "hit"}],
        "skins": [{"name": "default", "attachments": {"hit": {"hit": {"type": "boundingbox", "vertexCount": 3,
        "vertices": [0, 0, 4, 0, 0, 4]}}}}], "animations": {"bend": {"bones": {)" +
           timelines + "}}}}";
}

void BM_Chains_SkeletonPose(benchmark::State& state)
{
    const std::string json = ChainJson();
    CSkeletonSprite sprite;
    sprite.LoadFromText(json.c_str(), int(json.size()), "", 0, "");
    if (!sprite.HasData()) {
        state.SkipWithError(sprite.Error());
        return;
    }
    // Declared after sprite, so the instances are destroyed before the sprite they were built
    // from.
    std::vector<std::unique_ptr<CSkeletonInstance>> skeletons;
    for (int i = 0; i < kSkeletons; ++i) skeletons.push_back(std::make_unique<CSkeletonInstance>(&sprite));
    float frame = 0;
    for (auto _ : state) {
        frame += 1;
        // The first round poses frame 1; after 28 the count returns to 0, giving 29 different
        // poses.
        if (frame >= 29) frame = 0;
        for (auto& s : skeletons) s->SetAnimationTransform(frame, 1, 1, 0, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_Chains_SkeletonPose);

void BM_Chains_PlainMatrices(benchmark::State& state)
{
    std::vector<float> world(size_t(kSkeletons) * kBones * 6);
    float frame = 0;
    for (auto _ : state) {
        frame += 1;
        if (frame >= 29) frame = 0;
        // One degree per frame: frame 15 gives 15 degrees.
        const float degrees = 30.0f * frame / 30.0f;
        for (int s = 0; s < kSkeletons; ++s) {
            // Six floats per bone, a 2 x 3 matrix by rows with the translation in m[2] and m[5];
            // skeleton s starts at float s * 300.
            float* m = &world[size_t(s) * kBones * 6];
            const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), n = std::sin(r);
            m[0] = c, m[1] = -n, m[2] = 0, m[3] = n, m[4] = c, m[5] = 0;
            // Parents come first, since each bone multiplies the finished matrix just before it.
            for (int b = 1; b < kBones; ++b) {
                const float* p = m + 6 * (b - 1);
                float* o = m + 6 * b;
                const float lc = std::cos(r), ls = std::sin(r);
                // Parent times local, the local being a turn by r and a shift of 4 in x. Turns add
                // up along the chain: at frame 1, bone 49 stands at 50 degrees.
                o[0] = p[0] * lc + p[1] * ls;
                o[1] = -p[0] * ls + p[1] * lc;
                o[2] = p[0] * 4 + p[2];
                o[3] = p[3] * lc + p[4] * ls;
                o[4] = -p[3] * ls + p[4] * lc;
                o[5] = p[3] * 4 + p[5];
            }
        }
        benchmark::DoNotOptimize(world.data());
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_Chains_PlainMatrices);

}  // namespace

// The rule pairs the benchmarks by the endings of their function names, so renaming either
// function means changing it here.
TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"_SkeletonPose", "_PlainMatrices"});
