// Networking as the game step and the shut-down call it.
//
// Not done yet: sockets and their events come with the networking subsystem; until
// then there is no traffic to process.
#pragma once

void ProcessNetworking();                         // once per step: socket traffic into events
void QuitNetworkingFunctions();                   // closes every socket at shut-down
