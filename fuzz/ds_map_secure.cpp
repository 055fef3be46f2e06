// Fuzzes the secure map loader: any bytes after a matching device key are taken as
// base64 and then JSON; the key is put in front of half of the inputs so that the
// decoder and the parser are reached.
#include <cstdint>
#include <string>

#include "data/ds_map_secure.h"
#include "data/ds_tables.h"
#include "platform/os/console_output.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static const std::string key = DsMapSecureKey();
    std::string saved(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1) != 0) saved = key + saved.substr(1);
    const int id = DsMapSecureDecode(saved.data(), saved.size());
    if (id >= 0) DestroyDsMap(id, true);
    return 0;
}
