// Small real skeletons for the suites that meet skeleton sprites from the instance
// side: one looping animation of a given length and, when asked, one bounding-box
// polygon over a room-space box (the runner's skeletons have y pointing down).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/qf_rect.h"
#include "skeleton/skeleton_bone.h"
#include "skeleton/skeleton_instance.h"

inline std::unique_ptr<CSkeletonSprite> MakeSkeletonData(float seconds, bool hasBox, tagQFRECT box = {})
{
    spBone_setYDown(1);
    char boxJson[512] = "";
    if (hasBox)
        std::snprintf(boxJson, sizeof boxJson,
                      R"(, "skins": [{"name": "default", "attachments": {"hit": {"hit": {"type": "boundingbox",
                      "vertexCount": 4, "vertices": [%g, %g, %g, %g, %g, %g, %g, %g]}}}}])",
                      double(box.left), double(-box.top), double(box.right), double(-box.top), double(box.right),
                      double(-box.bottom), double(box.left), double(-box.bottom));
    char json[1024];
    std::snprintf(json, sizeof json,
                  R"({"bones": [{"name": "root"}], "slots": [{"name": "hit", "bone": "root", "attachment": "hit"}]%s,
                  "animations": {"run": {"bones": {"root": {"rotate": [{"time": 0}, {"time": %.9g}]}}}}})",
                  boxJson, double(seconds));
    auto data = std::make_unique<CSkeletonSprite>();
    data->LoadFromText(json, int(std::string(json).size()), "", 0, "");
    return data;
}
