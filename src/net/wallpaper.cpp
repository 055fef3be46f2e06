// The live-wallpaper built-ins, variables and companion link.
#include "net/wallpaper.h"

#include <json-c/json.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "script/registration_rows.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "data/json_encode.h"
#include "net/socket_helpers.h"
#include "net/sockets.h"
#include "script/code_error.h"
#include "script/variable_builtin.h"

bool g_bWallpaper = false;

namespace Wallpaper {

namespace {

constexpr int kEventOther = 7;
constexpr int kEventConfig = 79;
constexpr int kEventSubscriptionData = 81;

NetworkManager* manager = nullptr;
std::string initial_config_definition_json;      // the "config_definition" message
std::string initial_config_json;                 // the values as the definition gave them
std::string current_subscriptions_json;          // the "subscriptions" message
int eventCounts[2] = {};

// A script object of the runtime's own: the global container keeps it in the
// collector's sight, and it is gone once the objects of a game are freed together.
class HeldObject {
public:
    QFObjectBase* Get() const { return m_obj != nullptr && m_world == g_GCObjectWorld ? m_obj : nullptr; }
    void Set(QFObjectBase* obj)
    {
        if (QFObjectBase* old = Get()) RemoveGlobalObject(old);
        m_obj = obj;
        m_world = g_GCObjectWorld;
        if (obj != nullptr) AddGlobalObject(obj);
    }

private:
    QFObjectBase* m_obj = nullptr;
    uint32_t m_world = 0;                         // g_GCObjectWorld when m_obj was made
};

HeldObject current_config;                        // {"type": "config", "value": the values}; none: no configuration
HeldObject current_subscriptions_data;            // {"type": "subscription_data", "value": the live data}

std::string Text(json_object* json) { return json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN); }

// The script value of a JSON tree, as json_parse makes it.
void ToScript(json_object* json, RValue* out)
{
    SetUndefined(out);
    JsonParse(out, json != nullptr ? Text(json).c_str() : "null");
}

// The "value" member of a held message object; null when none.
RValue* ValueOf(const HeldObject& held)
{
    QFObjectBase* obj = held.Get();
    return obj != nullptr ? obj->FindValue("value") : nullptr;
}

// A new held message object {"type": type, "value": value as a script value}.
void Hold(HeldObject& held, const char* type, json_object* value)
{
    json_object* message = json_object_new_object();
    json_object_object_add(message, "type", json_object_new_string(type));
    json_object_object_add(message, "value", json_object_get(value));
    RValue made;
    ToScript(message, &made);
    json_object_put(message);
    held.Set(made.Kind() == VALUE_OBJECT ? made.pObj : nullptr);
    FREE_RValue(&made);
}

// A new held message object {"type": type, "value": value}, the value taken as it is.
void HoldScript(HeldObject& held, const char* type, RValue& value)
{
    RValue message;
    NewParsedStruct(&message);
    message.pObj->Add("type", type, 0);
    message.pObj->Add("value", value, 0);
    held.Set(message.pObj);
    FREE_RValue(&message);
}

// The JSON text of a held object's "value" member, or of the whole object; empty: none.
std::string JsonOf(const HeldObject& held, bool whole)
{
    QFObjectBase* obj = held.Get();
    RValue* value = ValueOf(held);
    if (obj == nullptr || value == nullptr) return "";
    json_object* json = whole ? EncodeObject(obj) : EncodeValue(nullptr, value);
    const std::string text = json != nullptr ? Text(json) : "null";
    json_object_put(json);
    return text;
}

// {"type": type, "value": value} as text; takes value over.
std::string Message(const char* type, json_object* value)
{
    json_object* message = json_object_new_object();
    json_object_object_add(message, "type", json_object_new_string(type));
    json_object_object_add(message, "value", value);
    const std::string text = Text(message);
    json_object_put(message);
    return text;
}

void RunEvent(int number)
{
    ++eventCounts[number == kEventConfig ? 0 : 1];
    EventPerformAll(kEventOther, number);
}

void Send(const std::string& text)
{
    if (g_bWallpaper && manager != nullptr && !text.empty()) manager->Send(text);
}

void SendCurrentConfig() { Send(JsonOf(current_config, true)); }

// A member of an item struct; null when it has none (or an unset one).
const RValue* Member(QFObjectBase* item, const char* name)
{
    const RValue* value = item->FindValue(name);
    return value != nullptr && value->Kind() != VALUE_UNSET ? value : nullptr;
}

bool AddInitialValueObject(QFObjectBase* target, QFObjectBase* item);

// Adds the items of a definition array (or a section's children) to target.
bool AddInitialValues(QFObjectBase* target, const RValue& items)
{
    RefDynamicArrayOfRValue* array = items.pArray;
    for (int i = 0; array != nullptr && i < array->length; ++i) {
        const RValue& item = array->m_Array[i];
        if (item.Kind() != VALUE_OBJECT || item.pObj == nullptr) {
            QFError("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        if (!AddInitialValueObject(target, item.pObj)) return false;
    }
    return true;
}

// Adds an item's initial value (or a section's values) to target; false after an error.
// The values keep the kinds the script gave them (an integer stays an integer).
bool AddInitialValueObject(QFObjectBase* target, QFObjectBase* item)
{
    const RValue *type = Member(item, "type"), *name = Member(item, "name"), *value = Member(item, "value"),
                 *children = Member(item, "children");
    const bool section = type != nullptr && type->Kind() == VALUE_STRING && std::strcmp(QFGetString(const_cast<RValue*>(type), 0), "section") == 0;
    const std::string key = name != nullptr && name->Kind() == VALUE_STRING ? QFGetString(const_cast<RValue*>(name), 0) : "";
    const bool named = name != nullptr && name->Kind() == VALUE_STRING;
    if (section && children != nullptr) {
        if (children->Kind() != VALUE_ARRAY) {
            QFError("Error in LiveWallpaper config definition. Expected array in children property in section.");
            return false;
        }
        if (!named) {
            QFError("Error in LiveWallpaper config definition. A section needs a name.");
            return false;
        }
        RValue values;
        NewParsedStruct(&values);
        if (!AddInitialValues(values.pObj, *children)) {
            FREE_RValue(&values);
            return false;
        }
        target->Add(key.c_str(), values, 0);
        FREE_RValue(&values);
        return true;
    }
    if (!named || value == nullptr) return true;
    switch (value->Kind()) {
    case VALUE_STRING: target->Add(key.c_str(), QFGetString(const_cast<RValue*>(value), 0), 0); return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        RValue copy = *value;
        target->Add(key.c_str(), copy, 0);
        return true;
    }
    default:
        QFError("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", key.c_str(),
                int(value->Kind()));
        return false;
    }
}

// The runtime's notion of a struct (as is_struct has it): an object that is no instance.
bool IsStructValue(const RValue& value)
{
    return value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind != OBJECT_KIND_INSTANCE;
}

// A new value set replaces the whole current one: the given struct itself is stored into
// the held object (with the collector's write bookkeeping). False when it is no struct;
// nothing happens while nothing is held.
bool ApplyValue(HeldObject& held, int event, const RValue& value, bool raise)
{
    QFObjectBase* obj = held.Get();
    if (obj == nullptr) return true;
    if (!IsStructValue(value)) {
        // From the host the error is only reported: it must not raise a script error.
        if (raise) QFError("Error in LiveWallpaper config update. Expected object as argument.");
        else dbg_csol->Output("Error in LiveWallpaper config update. Expected object as argument.\n");
        return false;
    }
    const RValue* current = ValueOf(held);
    if (current != nullptr && current->Kind() == VALUE_OBJECT) obj->Add("value", const_cast<RValue&>(value), 0);
    RunEvent(event);
    return true;
}

// A value set the host sent, as json_parse makes it.
bool Apply(HeldObject& held, int event, json_object* value, bool raise)
{
    RValue parsed;
    ToScript(value, &parsed);
    const bool ok = ApplyValue(held, event, parsed, raise);
    FREE_RValue(&parsed);
    return ok;
}

bool ApplyConfig(json_object* value, bool raise) { return Apply(current_config, kEventConfig, value, raise); }
bool ApplySubscriptionData(json_object* value, bool raise)
{
    return Apply(current_subscriptions_data, kEventSubscriptionData, value, raise);
}

// A text form's JSON as a script value; false, with the error raised, when it is none.
bool ParseUpdate(const char* json, const char* error, RValue* out)
{
    SetUndefined(out);
    json_object* value = json_tokener_parse(json != nullptr ? json : "");
    if (value == nullptr && (json == nullptr || std::strcmp(json, "null") != 0)) {
        QFError("%s", error);
        return false;
    }
    ToScript(value, out);
    json_object_put(value);
    return true;
}

// The struct itself: two reads give the same struct, and a script's write into it stays.
bool ReadHeld(const HeldObject& held, RValue* value)
{
    RValue* member = ValueOf(held);
    if (member == nullptr) return false;
    COPY_RValue(value, member);
    return true;
}

bool GV_WallpaperConfig(CInstance*, int, RValue* value) { return ReadHeld(current_config, value); }
bool GV_WallpaperSubscriptionData(CInstance*, int, RValue* value) { return ReadHeld(current_subscriptions_data, value); }

void F_Wallpaper_Set_Config(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetUndefined(&result);
    if (args[0].Kind() != VALUE_ARRAY) {
        QFError("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    RValue values;
    NewParsedStruct(&values);
    if (!AddInitialValues(values.pObj, args[0])) {
        // The previous configuration stays as it was.
        FREE_RValue(&values);
        QFError("Error parsing LiveWallpaper initial config.");
        return;
    }
    initial_config_definition_json = Message("config_definition", EncodeValue(nullptr, &args[0]));
    HoldScript(current_config, "config", values);
    json_object* initial = EncodeValue(nullptr, &values);
    initial_config_json = initial != nullptr ? Text(initial) : "null";
    json_object_put(initial);
    FREE_RValue(&values);
    RunEvent(kEventConfig);
    Send(initial_config_definition_json);
    SendCurrentConfig();
}

void F_Wallpaper_Set_Subscriptions(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetUndefined(&result);
    if (!g_bWallpaper) return;
    if (args[0].Kind() != VALUE_ARRAY) {
        QFError("Error in LiveWallpaper subscriptions definition. Expected array.");
        return;
    }
    json_object* names = EncodeValue(nullptr, &args[0]);
    for (size_t i = 0; i < json_object_array_length(names); ++i) {
        if (!json_object_is_type(json_object_array_get_idx(names, i), json_type_string)) {
            QFError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
            json_object_put(names);
            return;
        }
    }
    json_object* value = json_object_new_object();
    json_object_object_add(value, "subscriber", json_object_new_string("win_runner"));
    json_object_object_add(value, "subscriptions", names);
    current_subscriptions_json = Message("subscriptions", value);
    json_object* empty = json_object_new_object();
    Hold(current_subscriptions_data, "subscription_data", empty);
    json_object_put(empty);
    Send(current_subscriptions_json);
}

constexpr BuiltinRow kWallpaperRows[] = {
    {"wallpaper_set_config", F_Wallpaper_Set_Config, 1},
    {"wallpaper_set_subscriptions", F_Wallpaper_Set_Subscriptions, 1},
};

// A message from the host; one that is no JSON, or not a JSON object, is logged with the
// error's text and dropped, so that the host can never raise a script error.
void HandleMessage(const std::string& text)
{
    json_object* message = json_tokener_parse(text.c_str());
    if (message == nullptr) {
        dbg_csol->Output("JSON parse error of packet.\n");
        return;
    }
    if (!json_object_is_type(message, json_type_object)) {
        dbg_csol->Output("Unsupported structure of packet.\n");
        json_object_put(message);
        return;
    }
    json_object *type = nullptr, *value = nullptr;
    json_object_object_get_ex(message, "type", &type);
    const bool hasValue = json_object_object_get_ex(message, "value", &value) && value != nullptr;
    const std::string kind = json_object_is_type(type, json_type_string) ? json_object_get_string(type) : "";
    if (kind == "connected") {
        if (hasValue) ApplyConfig(value, false);
        WallpaperSendCurrentConfigDefinition();
        WallpaperSendCurrentConfig();
        WallpaperSendCurrentSubscriptions();
    } else if (kind == "config_update") {
        ApplyConfig(value, false);
    } else if (kind == "config_reset") {
        if (!initial_config_json.empty()) {
            json_object* initial = json_tokener_parse(initial_config_json.c_str());
            ApplyConfig(initial, false);
            json_object_put(initial);
            SendCurrentConfig();
        }
    } else if (kind == "subscription_data") {
        ApplySubscriptionData(value, false);
    }
    json_object_put(message);
}

}  // namespace

// ---------------------------------------------------------------- the link

NetworkManager::~NetworkManager() { DropSocket(); }

void NetworkManager::DropSocket()
{
    delete m_socket;
    m_socket = nullptr;
    m_store.clear();
}

void NetworkManager::InitSocket()
{
    if (m_socket != nullptr) return;
    m_socket = new qfSocket(eSocketType_tcp, 0x7FFFFFFF);
    dbg_csol->Output("Connecting to %s:%i...\n", m_host.c_str(), m_port);
    const int result = ConnectSocket(m_socket, m_host.c_str(), m_port, true);
    if (result < 0) {
        dbg_csol->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", m_host.c_str(), m_port, result, errno);
        DropSocket();
    }
}

int NetworkManager::Send(const std::string& text)
{
    if (m_socket == nullptr) return -1;
    if (text.size() > kMessageLimit) {
        dbg_csol->Output("Error sending packet. Error code: %i!\n", -1);
        return -1;
    }
    std::vector<uint8_t> frame(4 + text.size());
    for (int i = 0; i < 4; ++i) frame[size_t(i)] = uint8_t(text.size() >> (8 * i));
    std::memcpy(frame.data() + 4, text.data(), text.size());
    const int result = m_socket->Write(frame.data(), int(frame.size()));
    if (result < 0) dbg_csol->Output("Error sending packet. Error code: %i!\n", result);
    return result;
}

void NetworkManager::SendPing()
{
    const int64_t now = Timing_Time();
    if (now - m_lastPing < m_pingInterval) return;
    m_lastPing = now;
    InitSocket();
    if (m_socket != nullptr && Send("{\"type\": \"ping\"}") < 0) DropSocket();
}

void NetworkManager::Process()
{
    SendPing();
    // Nothing marks the connection as made: a failed one is noticed by the ping it fails.
    if (m_socket == nullptr || m_socket->Peek() < 1) return;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = recv(m_socket->fd, chunk, sizeof chunk, 0);
        dbg_csol->Output("NetworkManager::Process, read %i bytes.\n", int(n));
        if (n <= 0 || !Receive(chunk, size_t(n)) || m_socket == nullptr) return;
    }
}

bool NetworkManager::Receive(const uint8_t* data, size_t size)
{
    m_store.insert(m_store.end(), data, data + size);
    size_t at = 0;
    while (m_store.size() - at >= 4) {
        const uint32_t length = ReadU32(m_store.data() + at);
        if (length > kMessageLimit) {
            // No message is this long: the stream cannot be trusted, so start afresh.
            dbg_csol->Output("Wallpaper: message of %u bytes refused, reconnecting.\n", length);
            DropSocket();
            return false;
        }
        if (m_store.size() - at - 4 < length) break;
        const std::string text(reinterpret_cast<const char*>(m_store.data() + at + 4), length);
        dbg_csol->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", int(length), text.c_str());
        at += 4 + length;
        HandleMessage(text);
    }
    m_store.erase(m_store.begin(), m_store.begin() + long(at));
    return true;
}

// ---------------------------------------------------------------- entry points

void InitWallpaperFunctions() { RegisterRows(kWallpaperRows); }

void InitWallpaperVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
    Variable_BuiltIn_Add("wallpaper_subscription_data", GV_WallpaperSubscriptionData, nullptr, false);
}

void InitNetworkManager(int port)
{
    if (manager != nullptr) return;
    manager = new NetworkManager(port);
    manager->InitSocket();
}

void QuitNetworkManager()
{
    delete manager;
    manager = nullptr;
}

NetworkManager* GetNetworkManager() { return g_bWallpaper ? manager : nullptr; }

void Wallpaper_ProcessNetworking()
{
    // Start-up opens the link; a step without it (a test's) opens it here.
    InitNetworkManager();
    manager->Process();
}

bool WallpaperUpdateConfig(const RValue& value) { return ApplyValue(current_config, kEventConfig, value, true); }

bool WallpaperUpdateConfig(const char* json)
{
    RValue value;
    if (!ParseUpdate(json, "JSON parse error of LiveWallpaper config update.", &value)) return false;
    const bool ok = WallpaperUpdateConfig(value);
    FREE_RValue(&value);
    return ok;
}

bool WallpaperUpdateSubscriptionData(const RValue& value)
{
    return ApplyValue(current_subscriptions_data, kEventSubscriptionData, value, true);
}

bool WallpaperUpdateSubscriptionData(const char* json)
{
    RValue value;
    if (!ParseUpdate(json, "JSON parse error of LiveWallpaper update subscription data.", &value)) return false;
    const bool ok = WallpaperUpdateSubscriptionData(value);
    FREE_RValue(&value);
    return ok;
}

bool WallpaperResetConfig()
{
    // Before any configuration there is nothing to go back to.
    if (initial_config_json.empty()) return true;
    const bool ok = WallpaperUpdateConfig(initial_config_json.c_str());
    SendCurrentConfig();
    return ok;
}

void WallpaperSendCurrentConfigDefinition() { Send(initial_config_definition_json); }
void WallpaperSendCurrentConfig() { SendCurrentConfig(); }
void WallpaperSendCurrentSubscriptions() { Send(current_subscriptions_json); }

int EventCount(int number) { return eventCounts[number == kEventConfig ? 0 : 1]; }
std::string CurrentConfigJson() { return JsonOf(current_config, false); }
std::string CurrentSubscriptionDataJson() { return JsonOf(current_subscriptions_data, false); }

}  // namespace Wallpaper

bool wallpaper_update_config(const char* json) { return Wallpaper::WallpaperUpdateConfig(json); }
bool wallpaper_reset_config() { return Wallpaper::WallpaperResetConfig(); }
bool wallpaper_update_subscription_data(const char* json) { return Wallpaper::WallpaperUpdateSubscriptionData(json); }
