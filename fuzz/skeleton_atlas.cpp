// Skeleton texture atlases over outside text (skeleton files added at run time and the
// game file's skeleton blocks): every page and region read must be reachable, every
// region must make a region and a mesh attachment through the atlas loader, and all
// of it must fit the input's budget and be freed.
#include <cstdint>
#include <string>

#include "platform/os/system_paths.h"
#include "skeleton/skeletal_hooks.h"
#include "skeleton/skeleton_atlas.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Skeleton_InstallMemoryHooks();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Page images are looked up in the file areas, whose paths are worked out once.
    static const bool pathsKnown = (sysGetSavePrePend(), sysGetFilePrePend(), true);
    (void)pathsKnown;
    fuzz::NothingLeft clean;
    {
        fuzz::MemoryBudget budget(size);
        spAtlas* atlas = spAtlas_create(text.data(), int(text.size()), "dir", nullptr);
        spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
        for (spAtlasRegion* r = atlas->regions; r != nullptr; r = r->next) {
            fuzz::Check(r->page != nullptr && r->name != nullptr, "a region has its page and name");
            fuzz::Check(spAtlas_findRegion(atlas, r->name) != nullptr, "a region's name finds a region");
            fuzz::Check(r->keyValues->size <= r->keyValues->capacity, "key values fit their array");
            for (int32_t type : {SP_ATTACHMENT_REGION, SP_ATTACHMENT_MESH}) {
                spAttachment* a = spAttachmentLoader_createAttachment(&loader->super, nullptr, type, "a", r->name);
                fuzz::Check(a != nullptr, "every region makes attachments");
                spAttachment_dispose(a);
            }
        }
        spAttachmentLoader_dispose(&loader->super);
        spAtlas_dispose(atlas);
    }
    clean.Finish("an atlas frees all it made");
    return 0;
}
