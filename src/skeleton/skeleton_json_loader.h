// Reads a skeleton document exported by the animation editor into setup data: bones,
// slots, constraints, skins with their attachments (made by an attachment loader),
// linked meshes, event kinds and animations. Anything malformed fails the read with
// a message in error and leaves nothing behind.
#pragma once

struct spAtlas;
struct spAttachmentLoader;
struct spSkeletonData;

struct spSkeletonJson {
    float scale;
    spAttachmentLoader* attachmentLoader;
    char* error;
};

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader);
void spSkeletonJson_dispose(spSkeletonJson* self);
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path);
