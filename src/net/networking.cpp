// Stand-in networking: no sockets yet.
#include "net/networking.h"

void ProcessNetworking() {}
void QuitNetworkingFunctions() {}
