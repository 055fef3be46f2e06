// Pointing cameras at plain 2-D rectangles, with a cache of sixteen ready-built
// cameras keyed by rectangle and angle; the default camera; the per-frame view
// update that runs the views' cameras and hands the views to the renderer.
#pragma once

#include <cstdint>

class CCamera;

constexpr int kCachedCameras = 16;

void CreateDefaultCamera();
void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera);
// Points the default (or the spare) camera at the view, makes it active; the camera active before.
CCamera* UpdateDefaultCamera(float x, float y, float w, float h, float angle);
CCamera* FindCachedCamera(float x, float y, float w, float h, float angle);
void CacheCamera(CCamera* camera);
void ClearCameraCache();
int32_t CachedCameraStamp(int slot);              // -1 free; for tests
void UpdateViews();
