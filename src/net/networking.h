// Networking as the game step and the shut-down call it.
#pragma once

void ProcessNetworking();                         // once per step: socket traffic into events
void QuitNetworkingFunctions();                   // closes every socket at shut-down
