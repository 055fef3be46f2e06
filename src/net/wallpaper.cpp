#include "net/wallpaper.h"

#include "script/variable_builtin.h"

namespace Wallpaper {

namespace {

// Before any configuration is set the read fails and sets nothing.
bool GV_WallpaperConfig(CInstance*, int, RValue*) { return false; }
bool GV_WallpaperSubscriptionData(CInstance*, int, RValue*) { return false; }

}  // namespace

void InitWallpaperVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
    Variable_BuiltIn_Add("wallpaper_subscription_data", GV_WallpaperSubscriptionData, nullptr, false);
}

void Wallpaper_ProcessNetworking() {}

}  // namespace Wallpaper
