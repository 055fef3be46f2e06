// The controller-mapping reader on arbitrary text: each line of a mapping file is read
// as a mapping, written back and read again (the two written forms must be equal), and
// every element's value is computed from a few raw values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/gamepad_mapping.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    ForEachMappingLine(reinterpret_cast<const char*>(data), size, [](std::string_view line) {
        SGamepadMapping* mapping = SGamepadMapping::CreateFromString(line);
        if (mapping == nullptr) return;
        const std::string form = mapping->ToString();
        SGamepadMapping* again = SGamepadMapping::CreateFromString(form);
        if (again == nullptr || again->ToString() != form) abort();
        const float axes[] = {-1.0f, 0.5f, 1.0f};
        const float buttons[] = {1.0f, 0.0f};
        const uint32_t hats[] = {5};
        for (int element = -1; element <= GP_ELEMENT_COUNT; ++element) {
            const float v = mapping->GetMappedPadValue(element, axes, 3, buttons, 2, hats, 1);
            if (!(v >= -1.0f && v <= 1.0f)) abort();
        }
        uint8_t flags[4];
        mapping->GetMappedAxes(flags, 4);
        mapping->GetMappedButtons(flags, 4);
        delete again;
        delete mapping;
    });
    return 0;
}
