// The camera manager: owns every camera by id (the smallest free slot, reused
// after destruction), the active camera, the cameras of the running room's views,
// a spare camera for temporary views and the instance camera scripts run as.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "draw/camera.h"

class CInstance;
class IBuffer;
struct CViewTW;

extern int32_t g_DefaultCameraID;                 // -1 until the loader makes the default camera

class CCameraManager {
public:
    CCameraManager() = default;
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    CCamera* CreateCamera();
    CCamera* GetCamera(int32_t id);               // null for an unknown id
    int32_t FindCameraInList(int32_t id);         // slot or -1
    CCamera* GetActiveCamera() const { return m_pActiveCamera; }
    void SetActiveCamera(int32_t id) { m_pActiveCamera = GetCamera(id); }
    void SetActiveCamera(CCamera* camera) { m_pActiveCamera = camera; }
    void DestroyCamera(int32_t id);
    void AddCameraToList(CCamera* camera, int32_t id);
    // A camera for a room's view record: its rectangle, speeds, borders and followed object.
    CCamera* CreateCameraFromView(const CViewTW* view);
    CCamera* CloneCamera(int32_t id);             // for a running room; null for an unknown id
    void BuildRoomCameraList();
    CCamera* GetTempCamera();
    void StartRoom();                             // makes the script instance when there is none
    void EndRoom();                               // lets it go, and the room's cloned cameras
    void Clean();                                 // every camera gone, without notices

    void Serialize(IBuffer* buffer) const;
    // False, with every camera as it was, when the record is damaged.
    bool DeSerialize(IBuffer* buffer);

    int32_t Capacity() const { return int32_t(m_cameras.size()); }

    // Registers the camera and view built-ins (they live with the other built-ins).
    static void SetupTWSFunctions();

    CInstance* m_pScriptInstance = nullptr;       // self of camera scripts; null when none

private:
    CCamera* m_pActiveCamera = nullptr;
    std::vector<CCamera*> m_cameras = std::vector<CCamera*>(1, nullptr);
    CCamera* m_roomCameras[9] = {};
    int32_t m_lastHit = -1;
    CCamera* m_pTempCamera = nullptr;

    void Place(CCamera* camera);
    void Grow(size_t slots);
};

extern CCameraManager* g_CM;

// Largest camera list a saved game may ask for.
constexpr int32_t kMaxSavedCameras = 1 << 16;
