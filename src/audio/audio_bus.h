// Audio buses as the rest of the runtime sees them: the script object of the
// main bus, which scripts reach through audio_bus_main.
//
// Not done yet: the mixer, bus effects and the bus struct's members come with the
// audio engine; the main bus is a plain struct until then.
#pragma once

class QFObjectBase;

class AudioBusStructManager {
public:
    // The main bus's script object, made on first use and kept alive through the
    // global object container; null while that container does not exist.
    static QFObjectBase* GetMainBusStruct();
    // Makes the main bus's object when audio starts.
    static void Init() { GetMainBusStruct(); }
};
