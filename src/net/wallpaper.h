// The live-wallpaper link as the rest of the runtime sees it: the two built-in
// variables through which scripts read the host's settings and live data.
//
// Not done yet: the link to the companion host, the configuration and
// subscription built-ins and their updates come with the networking subsystem.
// Until then no configuration is ever set, so both variables read nothing.
#pragma once

namespace Wallpaper {

// Registers the read-only built-ins wallpaper_config and wallpaper_subscription_data.
void InitWallpaperVariables();

// The live-wallpaper link's traffic, once per step in wallpaper mode. Not done yet:
// the link; nothing arrives.
void Wallpaper_ProcessNetworking();
}  // namespace Wallpaper
