// Skeleton documents over outside text (skeleton files added at run time and the game
// file's skeleton blocks): a document read against a small atlas must either fail
// with a message or give data that poses, plays every animation on an animation
// state and frees all it made, within the input's budget.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/os/system_paths.h"
#include "skeleton/skeletal_hooks.h"
#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_animation_state.h"
#include "skeleton/skeleton_atlas.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_json_loader.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton/skeleton_skin.h"
#include "support/harness.h"

namespace {

const char kAtlas[] = "page.png\nsize: 64, 64\nbody\nbounds: 0, 0, 32, 32\nhand\nbounds: 32, 0, 16, 16\nrotate: 90\n";

void Play(spSkeletonData* data)
{
    spSkeleton* skeleton = spSkeleton_create(data);
    spAnimationStateData* stateData = spAnimationStateData_create(data);
    stateData->defaultMix = 0.1f;
    spAnimationState* state = spAnimationState_create(stateData);
    for (int s = 0; s < data->skinsCount; ++s) spSkeleton_setSkin(skeleton, data->skins[s]);
    for (int a = 0; a < data->animationsCount; ++a) {
        spAnimationState_setAnimation(state, a % 2, data->animations[a], a % 3 == 0);
        for (float step : {0.0f, 0.05f, 0.3f, 1.1f}) {
            spAnimationState_update(state, step);
            spAnimationState_apply(state, skeleton);
            spSkeleton_updateWorldTransform(skeleton);
        }
    }
    spSkeleton_setToSetupPose(skeleton);
    spSkeleton_updateWorldTransform(skeleton);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
    spSkeleton_dispose(skeleton);
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Skeleton_InstallMemoryHooks();
    // The shared empty animation lives for the whole run: made before the first count.
    static const bool emptyMade = (spAnimationState_dispose(spAnimationState_create(nullptr)), true);
    (void)emptyMade;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Page images are looked up in the file areas, whose paths are worked out once.
    static const bool pathsKnown = (sysGetSavePrePend(), sysGetFilePrePend(), true);
    (void)pathsKnown;
    fuzz::NothingLeft clean;
    {
        fuzz::MemoryBudget budget(size);
        spAtlas* atlas = spAtlas_create(kAtlas, int(std::strlen(kAtlas)), "", nullptr);
        spSkeletonJson* json = spSkeletonJson_create(atlas);
        spSkeletonData* skeleton = spSkeletonJson_readSkeletonData(json, text.c_str());
        if (skeleton == nullptr) {
            fuzz::Check(json->error != nullptr && json->error[0] != 0, "a refused document says why");
        } else {
            fuzz::Check(json->error == nullptr, "a read document leaves no error");
            Play(skeleton);
            spSkeletonData_dispose(skeleton);
        }
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
    clean.Finish("a skeleton document frees all it made");
    return 0;
}
