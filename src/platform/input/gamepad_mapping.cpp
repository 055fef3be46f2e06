// Controller mappings: the text form both ways, the database and its start-up sources,
// and an element's value from raw device values.
//
// One departure from a literal reading of the format: a binding to half an axis ("+a1",
// "-a1") measures that half's travel from 0 to 1 rather than the whole axis' position,
// or a d-pad on an axis would read 0.5 at rest, held at the default threshold.
#include "platform/input/gamepad_mapping.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstdio>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/load_save.h"

SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;

// Each row must sit at the index equal to its id, because ToString takes the name by
// g_GPName2Id[id] while ElementId searches by name. A new element therefore needs its row at the
// same place as in eGPUserId.
const GPName2Id g_GPName2Id[GP_ELEMENT_COUNT + 1] = {
    {"a", GP_A}, {"b", GP_B}, {"x", GP_X}, {"y", GP_Y},
    {"leftshoulder", GP_LEFTSHOULDER}, {"rightshoulder", GP_RIGHTSHOULDER},
    {"lefttrigger", GP_LEFTTRIGGER}, {"righttrigger", GP_RIGHTTRIGGER},
    {"guide", GP_GUIDE}, {"start", GP_START}, {"leftstick", GP_LEFTSTICK}, {"rightstick", GP_RIGHTSTICK},
    {"dpup", GP_DPUP}, {"dpdown", GP_DPDOWN}, {"dpleft", GP_DPLEFT}, {"dpright", GP_DPRIGHT},
    {"leftx", GP_LEFTX}, {"+leftx", GP_LEFTX_POS}, {"-leftx", GP_LEFTX_NEG},
    {"lefty", GP_LEFTY}, {"+lefty", GP_LEFTY_POS}, {"-lefty", GP_LEFTY_NEG},
    {"rightx", GP_RIGHTX}, {"+rightx", GP_RIGHTX_POS}, {"-rightx", GP_RIGHTX_NEG},
    {"righty", GP_RIGHTY}, {"+righty", GP_RIGHTY_POS}, {"-righty", GP_RIGHTY_NEG},
    {"back", GP_BACK}, {"misc1", GP_MISC1}, {"misc2", GP_MISC2}, {"misc3", GP_MISC3}, {"misc4", GP_MISC4},
    {"paddle1", GP_PADDLE1}, {"paddle2", GP_PADDLE2}, {"paddle3", GP_PADDLE3}, {"paddle4", GP_PADDLE4},
    {"touchpad", GP_TOUCHPAD}, {"misc5", GP_MISC5}, {"misc6", GP_MISC6},
    {nullptr, GP_ELEMENT_COUNT},
};

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so a char above 127 in a
               // description or name must become unsigned first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int ElementId(std::string_view name)
{
    // Half elements such as "+leftx" have rows of their own, so the sign here is part of the name,
    // unlike the sign in a binding's value. The closing row has a null name and is skipped, so a
    // result is either -1 or a valid index into bindings.
    for (const GPName2Id& row : g_GPName2Id)
        if (row.name != nullptr && EqualNoCase(name, row.name)) return row.id;
    return -1;
}

// Leading decimal digits at pos (none gives 0), held below a billion so no text overflows.
int32_t ReadNumber(std::string_view text, size_t& pos)
{
    int32_t n = 0;
    // Digits past the limit are still consumed, only not added: "12345678901" gives 123456789 and
    // leaves pos after the last digit, so a following "~" or "." is still found.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        if (n < 100000000) n = n * 10 + (text[pos] - '0');
    return n;
}

int32_t PlatformFromName(std::string_view name)
{
    if (EqualNoCase(name, "mac os x")) return GP_PLATFORM_MACOS;
    if (EqualNoCase(name, "linux")) return GP_PLATFORM_LINUX;
    if (EqualNoCase(name, "android")) return GP_PLATFORM_ANDROID;
    // Any unknown name counts as Windows, so such a row is stored but not matched on Linux. A row
    // with no platform field never gets here and keeps the default, GP_RUNNING_PLATFORM.
    return GP_PLATFORM_WINDOWS;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
    case GP_PLATFORM_MACOS: return "Mac OS X";
    case GP_PLATFORM_ANDROID: return "android";
    case GP_PLATFORM_LINUX: return "linux";
    default: return "Windows";
    }
}

bool IsStick(int element)
{
    // Only the four whole axes, which run from -1 to 1; their halves are separate elements with
    // ranges of their own.
    return element == GP_LEFTX || element == GP_LEFTY || element == GP_RIGHTX || element == GP_RIGHTY;
}

bool IsNegativeHalf(int element)
{
    return element == GP_LEFTX_NEG || element == GP_LEFTY_NEG || element == GP_RIGHTX_NEG || element == GP_RIGHTY_NEG;
}

void Range(int element, float* lo, float* hi)
{
    *lo = IsStick(element) || IsNegativeHalf(element) ? -1.0f : 0.0f;
    *hi = IsNegativeHalf(element) ? 0.0f : 1.0f;
}

// The share 0..1 of an element's range that one binding gives, or false to skip it.
bool Share(const SGamepadEntry& e, int element, const float* axes, int axisCount, const float* buttons, int buttonCount,
           const uint32_t* hats, int hatCount, float* share)
{
    // False means the binding adds nothing, which differs from a share of 0: for a whole stick
    // axis a share of 0 stands for -1, full deflection. The share is not written on a false
    // return.
    switch (e.type) {
    case SGamepadEntry::TYPE_AXIS: {
        if (e.index < 0 || e.index >= axisCount) return false;
        const float v = axes[e.index];
        // Inversion comes before the half tests, so "+a1~" answers to the raw negative half: a raw
        // -0.6 becomes 0.6 and passes. A reading of exactly 0 passes both tests and gives no
        // travel.
        const float m = (e.flags & SGamepadEntry::FLAG_INVERT) != 0 ? -v : v;
        if ((e.flags & SGamepadEntry::FLAG_POSITIVE) != 0 && m < 0) return false;
        if ((e.flags & SGamepadEntry::FLAG_NEGATIVE) != 0 && m > 0) return false;
        // A half axis travels 0..1 from rest: as (m + 1) / 2 a d-pad bound to an axis would
        // rest at 0.5, which the default threshold reads as held.
        if ((e.flags & (SGamepadEntry::FLAG_POSITIVE | SGamepadEntry::FLAG_NEGATIVE)) != 0) {
            // A negative half element runs from -1 at share 0 to 0 at share 1, so its travel is
            // turned round. With "-leftx:-a0" and a raw -0.7, travel is 0.7, the share 0.3 and the
            // value -1 + 0.3 = -0.7.
            const float travel = std::min(std::fabs(m), 1.0f);
            *share = IsNegativeHalf(element) ? 1.0f - travel : travel;
            return true;
        }
        // A whole axis outside -1..1 is ignored, where a half axis is capped at 1. Inside it, -1,
        // 0 and 1 give shares 0, 0.5 and 1, so a trigger on a whole axis reads 0.5 at the axis'
        // centre.
        if (std::fabs(v) > 1.0f) return false;
        *share = (m + 1.0f) / 2.0f;
        return true;
    }
    case SGamepadEntry::TYPE_BUTTON:
        if (e.index < 0 || e.index >= buttonCount) return false;
        *share = buttons[e.index];
        return true;
    case SGamepadEntry::TYPE_HAT: {
        if (e.index < 0 || e.index >= hatCount) return false;
        // One common bit is enough, so a diagonal such as 3 satisfies a mask of 1 and a mask of 2.
        // For a negative half element the share is reversed: a held direction gives -1, a released
        // one 0.
        const bool bit = (hats[e.index] & uint32_t(e.hatMask)) != 0;
        *share = IsNegativeHalf(element) ? (bit ? 0.0f : 1.0f) : (bit ? 1.0f : 0.0f);
        return true;
    }
    case SGamepadEntry::TYPE_UNSET:
        return false;
    default:
        dbg_csol->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.type);
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- text form

bool SGamepadEntry::FromString(std::string_view value)
{
    // Parsed into a fresh entry, so a successful parse replaces every field and nothing of an
    // earlier binding for the same element remains. On failure the old type, index and hat mask
    // survive.
    SGamepadEntry e;
    size_t pos = 0;
    if (pos < value.size() && value[pos] == '+') {
        e.flags |= FLAG_POSITIVE;
        ++pos;
    } else if (pos < value.size() && value[pos] == '-') {
        e.flags |= FLAG_NEGATIVE;
        ++pos;
    }
    // An empty value or a lone sign yields '\0', which matches no kind and ends in the failure
    // branch without reading past the text.
    const char kind = pos < value.size() ? value[pos++] : '\0';
    if (kind == 'a') {
        e.type = TYPE_AXIS;
        // "+a1~" ends as index 1 with FLAG_POSITIVE and FLAG_INVERT. A letter without digits means
        // index 0, and text after the recognised part is ignored.
        e.index = ReadNumber(value, pos);
        // After the whole axis number, as ToString writes it: tested at the letter's
        // third place, "a12~" lost its flag and the text form never read back.
        if (pos < value.size() && value[pos] == '~') e.flags |= FLAG_INVERT;
    } else if (kind == 'b') {
        e.type = TYPE_BUTTON;
        e.index = ReadNumber(value, pos);
    } else if (kind == 'h') {
        e.type = TYPE_HAT;
        e.index = ReadNumber(value, pos);
        // "h0.8" gives hat 0 with mask 8. Without the dot and number the mask becomes 0, which no
        // hat position can match.
        if (pos < value.size() && value[pos] == '.') ++pos;
        e.hatMask = ReadNumber(value, pos);
    } else {
        // The sign is read before the letter: it stays, the binding's kind is kept.
        flags = e.flags;
        return false;
    }
    *this = e;
    return true;
}

SGamepadMapping* SGamepadMapping::CreateFromString(std::string_view text)
{
    const size_t first = text.find(',');
    if (first == std::string_view::npos) return nullptr;
    const size_t second = text.find(',', first + 1);
    if (second == std::string_view::npos) return nullptr;
    // The caller owns the result until AddToDatabase links it in. GUID and description are copied,
    // so the source text may be freed once this returns.
    auto* mapping = new SGamepadMapping;
    mapping->guid.assign(text.substr(0, first));
    mapping->description.assign(text.substr(first + 1, second - first - 1));
    // A closing comma leaves start equal to the text's size, which gives one empty field and ends
    // at the colon test. Without one, start goes one past the size and the condition stops the
    // loop before substr could throw.
    for (size_t start = second + 1; start <= text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view field = text.substr(start, end - start);
        const size_t colon = field.find(':');
        // A field without a colon ends the parse: the fields before it are kept, those after it
        // are not read.
        if (colon == std::string_view::npos) break;
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = field.substr(colon + 1);
        // Tested before the element names, as "platform" has no row in the table. Unknown names
        // and empty values are passed over silently, a bad value is logged and the loop goes on,
        // and a repeated element takes its last valid binding.
        if (EqualNoCase(name, "platform")) {
            mapping->platform = PlatformFromName(value);
        } else if (const int id = ElementId(name); id >= 0 && !value.empty()) {
            if (!mapping->bindings[id].FromString(value))
                dbg_csol->Output("Unable to parse gamepad mapping value - %.*s", int(value.size()), value.data());
        }
        start = end + 1;
    }
    return mapping;
}

std::string SGamepadMapping::ToString() const
{
    std::string text = guid + "," + description + ",platform:" + PlatformName(platform) + ",";
    // Bindings come out in element order, not in the order they were read. An inverted axis 3 on
    // GP_LEFTX is written as "leftx:a3~,".
    for (int id = 0; id < GP_ELEMENT_COUNT; ++id) {
        const SGamepadEntry& e = bindings[id];
        if (e.type == SGamepadEntry::TYPE_UNSET) continue;
        text += g_GPName2Id[id].name;
        text += ':';
        // The sign goes before the kind letter because FromString looks for it only there.
        if ((e.flags & SGamepadEntry::FLAG_POSITIVE) != 0) text += '+';
        else if ((e.flags & SGamepadEntry::FLAG_NEGATIVE) != 0) text += '-';
        if (e.type == SGamepadEntry::TYPE_AXIS) {
            text += 'a' + std::to_string(e.index);
            if ((e.flags & SGamepadEntry::FLAG_INVERT) != 0) text += '~';
        } else if (e.type == SGamepadEntry::TYPE_BUTTON) {
            text += 'b' + std::to_string(e.index);
        } else {
            text += 'h' + std::to_string(e.index) + '.' + std::to_string(e.hatMask);
        }
        text += ',';
    }
    return text;
}

// ---------------------------------------------------------------- the database

void ForEachMappingLine(const char* data, size_t length, const std::function<void(std::string_view)>& line)
{
    const std::string_view text(data, length);
    for (size_t start = 0; start < text.size();) {
        // The lines are views into the caller's buffer and hold no terminator, so a callback must
        // use the length and copy what it keeps. Carriage returns and line feeds both end a line,
        // so Windows and Unix files read alike.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view one = text.substr(start, end - start);
        if (!one.empty() && one[0] != '#') line(one);
        // Skips a whole run of line ends at once, so blank lines are not reported; a file that
        // starts with one gives an empty first line, caught by the test above.
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos) break;
    }
}

// The list takes the mapping over. It must not be linked twice: adding the current head again
// would point its next at itself, and a search without a match would never end.
void SGamepadMapping::AddToDatabase(SGamepadMapping* mapping)
{
    mapping->inDatabase = true;
    mapping->next = s_pGPDatabaseEntries;
    s_pGPDatabaseEntries = mapping;
}

int SGamepadMapping::CreateFromFileAsString(const char* data, size_t length)
{
    if (data == nullptr) return 0;
    int added = 0;
    ForEachMappingLine(data, length, [&added](std::string_view line) {
        if (SGamepadMapping* mapping = CreateFromString(line)) {
            AddToDatabase(mapping);
            ++added;
        } else {
            dbg_csol->Output("Unable to parse mapping string - %.*s\n", int(line.size()), line.data());
        }
    });
    return added;
}

int SGamepadMapping::CreateFromFile(const char* name)
{
    int size = 0;
    uint8_t* data = LoadSave::ReadSaveOrBundleFile(name, &size);
    if (data == nullptr) return 0;
    // The entries copy their text, so the file's buffer can be freed straight after parsing. The
    // clamp keeps a negative size from turning into a huge size_t.
    const int added = CreateFromFileAsString(reinterpret_cast<const char*>(data), size_t(std::max(size, 0)));
    MemoryManager::Free(data);
    return added;
}

int SGamepadMapping::CreateFromStringArray(const char* const* list)
{
    int added = 0;
    // A null list adds nothing. A string that does not parse is logged and skipped, and the rest
    // of the list is still read.
    for (; list != nullptr && *list != nullptr; ++list) {
        if (SGamepadMapping* mapping = CreateFromString(*list)) {
            AddToDatabase(mapping);
            ++added;
        } else {
            dbg_csol->Output("Unable to parse mapping string - %s\n", *list);
        }
    }
    return added;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(std::string_view hexDigits)
{
    // Walking from the head makes the latest addition win, which is how a later source overrides
    // an earlier one without removing it. Rows for other platforms are passed over even when the
    // GUID is the same. The result stays owned by the database.
    for (SGamepadMapping* m = s_pGPDatabaseEntries; m != nullptr; m = m->next)
        if (m->platform == GP_RUNNING_PLATFORM && EqualNoCase(m->guid, hexDigits)) return m;
    return nullptr;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t guid[16])
{
    char digits[33];
    // Each call writes two digits and a terminator that the next call overwrites. The last
    // terminator lands in digits[32], hence 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02x", guid[i]);
    return FindFromGUID(std::string_view(digits, 32));
}

void BuildGamepadMappingDatabase()
{
    // SDL's own database for this platform is the built-in table (it is filled when
    // SDL's controller support starts): Mac OS X rows would never match a controller
    // here, where mappings are looked up for Linux.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        const int count = SDL_GameControllerNumMappings();
        for (int i = 0; i < count; ++i) {
            char* text = SDL_GameControllerMappingForIndex(i);
            if (text == nullptr) continue;
            const char* list[] = {text, nullptr};
            SGamepadMapping::CreateFromStringArray(list);
            // SDL allocates each string for the caller, who must release it with SDL_free. The
            // text from getenv further down belongs to the environment and is not freed.
            SDL_free(text);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    SGamepadMapping::CreateFromFile("gamecontrollerdb.txt");
    if (const char* text = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
        const char* list[] = {text, nullptr};
        SGamepadMapping::CreateFromStringArray(list);
    }
}

// ---------------------------------------------------------------- values

float SGamepadMapping::GetMappedPadValue(int element, const float* axes, int axisCount, const float* buttons,
                                         int buttonCount, const uint32_t* hats, int hatCount) const
{
    if (element < 0 || element >= GP_ELEMENT_COUNT) return 0.0f;
    int ids[3] = {element, -1, -1};
    int n = 1;
    if (IsStick(element)) {
        // Relies on eGPUserId listing each stick axis directly followed by its positive and then
        // its negative half. Reordering the enum would make this read other elements' bindings.
        ids[0] = element + 1;                     // its positive half, its negative half, itself
        ids[1] = element + 2;
        ids[2] = element;
        n = 3;
    }
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        float lo = 0, hi = 0, share = 0;
        Range(ids[k], &lo, &hi);
        // Skipped bindings add nothing, so an unbound element reads 0. For a stick on "a0" at 0.5
        // the share is 0.75 and the value -1 + 0.75 * 2 = 0.5. With only "+leftx:+a0" at 0.4, the
        // positive half alone gives 0.4.
        if (Share(bindings[ids[k]], ids[k], axes, axisCount, buttons, buttonCount, hats, hatCount, &share))
            sum += lo + share * (hi - lo);
    }
    // A stick bound both as a whole and by halves can add up past its range: 0.8 from each makes
    // 1.6, held to 1.
    return std::clamp(sum, IsStick(element) ? -1.0f : 0.0f, 1.0f);
}

void SGamepadMapping::GetMappedAxes(uint8_t* flags, int n) const
{
    // The caller's array must hold n flags; a negative n is treated as 0 and writes nothing.
    std::fill(flags, flags + std::max(n, 0), uint8_t(0));
    // A raw axis is marked whichever element uses it, half axes included, and an index of n or
    // more is left out to stay inside the array.
    for (const SGamepadEntry& e : bindings)
        if (e.type == SGamepadEntry::TYPE_AXIS && e.index >= 0 && e.index < n) flags[e.index] = 1;
}

void SGamepadMapping::GetMappedButtons(uint8_t* flags, int n) const
{
    std::fill(flags, flags + std::max(n, 0), uint8_t(0));
    // The same scan for raw buttons; two elements sharing one button simply set the same flag
    // twice.
    for (const SGamepadEntry& e : bindings)
        if (e.type == SGamepadEntry::TYPE_BUTTON && e.index >= 0 && e.index < n) flags[e.index] = 1;
}
