/*
 * Turns raw input frames into lines of changed values and back again. Both directions start from
 * an all-zero frame and carry it forward: describing compares each frame with the one before,
 * while expanding edits one running frame and appends a copy of it per step. Both find a value's
 * place by adding up the sizes in the same field table, so its order and sizes are the format
 * itself.
 */
#include "replay_keys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// The raw frame's fields in file order: name, element count, element size in bytes.
struct Field {
    const char* name;
    int count, size;
};
constexpr Field kFields[] = {
    {"last_char", 1, 4},       {"text", 1025, 4},          {"last_key", 1, 4},       {"cur_key", 1, 4},
    {"key_down", 256, 1},      {"key_released", 256, 1},   {"key_pressed", 256, 1},  {"last_button", 10, 4},
    {"button", 10, 4},         {"button_down", 50, 1},     {"button_released", 50, 1}, {"button_pressed", 50, 1},
    {"wheel_up", 10, 1},       {"wheel_down", 10, 1},      {"mouse_x", 1, 4},        {"mouse_y", 1, 4},
};

constexpr size_t FrameSize()
{
    size_t n = 0;
    for (const Field& f : kFields) n += size_t(f.count) * size_t(f.size);
    return n;
}
static_assert(FrameSize() == 5138);

// Bytes come back as 0 to 255, four-byte values as signed. The copy through memcpy matters because
// frames are 5138 bytes, not a multiple of four, so values in every second frame are misaligned.
int64_t Read(const uint8_t* p, int size)
{
    if (size == 1) return p[0];
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Write(uint8_t* p, int size, int64_t value)
{
    if (size == 1) {
        p[0] = uint8_t(value);
        return;
    }
    const int32_t v = int32_t(value);
    std::memcpy(p, &v, 4);
}

}  // namespace

std::string DescribeFrames(const std::string& raw, int steps)
{
    std::ostringstream out;
    std::vector<uint8_t> previous(FrameSize(), 0);
    // Stops at the last whole frame, so a partial one at the end is never read.
    for (int step = 0; step < steps && size_t(step + 1) * FrameSize() <= raw.size(); ++step) {
        const auto* frame = reinterpret_cast<const uint8_t*>(raw.data()) + size_t(step) * FrameSize();
        size_t at = 0;
        for (const Field& f : kFields)
            for (int i = 0; i < f.count; ++i, at += size_t(f.size)) {
                const int64_t now = Read(frame + at, f.size);
                if (now != Read(previous.data() + at, f.size)) out << step << ' ' << f.name << ' ' << i << ' ' << now << '\n';
            }
        previous.assign(frame, frame + FrameSize());
    }
    // Steps at the end that change nothing leave no line, so only this count lets them be rebuilt.
    out << "steps " << steps << '\n';
    return out.str();
}

std::string ExpandFrames(const std::string& text, std::string* error, int maxSteps)
{
    std::vector<uint8_t> frame(FrameSize(), 0);
    std::string raw;
    // The closing line's count sizes the frames at once (the cup's are 135 MB), rather
    // than copying them each time the string doubles.
    if (const size_t last = text.rfind("\nsteps "); last != std::string::npos) {
        // The 7 skips the newline and "steps ". This count only reserves memory; the loop below
        // does the checking.
        const long steps = std::strtol(text.c_str() + last + 7, nullptr, 10);
        if (steps > 0 && steps <= maxSteps) raw.reserve(size_t(steps) * frame.size());
    }
    std::istringstream in(text);
    int built = 0, lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::string();
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string first;
        s >> first;
        if (first == "steps") {
            int steps = -1;
            if (!(s >> steps) || steps < built) return fail("a step count below the steps already described");
            if (steps > maxSteps) return fail("more than " + std::to_string(maxSteps) + " steps");
            while (built < steps) {
                raw.append(reinterpret_cast<const char*>(frame.data()), frame.size());
                ++built;
            }
            // Anything after the closing line is ignored. *error is untouched here, so "steps 0"
            // gives an empty string without an error.
            return raw;
        }
        int step = -1, index = -1;
        int64_t value = 0;
        std::string name;
        try {
            step = std::stoi(first);
        } catch (...) {
            return fail("no step number");
        }
        if (!(s >> name >> index >> value)) return fail("expected <step> <field> <index> <value>");
        // A step equal to built is the frame still being edited, so it may take more lines.
        if (step < built) return fail("step " + std::to_string(step) + " out of order");
        if (step >= maxSteps) return fail("more than " + std::to_string(maxSteps) + " steps");
        // Finished frames go out before the new value is written, or it would show up in earlier
        // steps. With built at 2 and a line for step 5, frames 2, 3 and 4 are appended alike.
        while (built < step) {
            raw.append(reinterpret_cast<const char*>(frame.data()), frame.size());
            ++built;
        }
        // For key_down 65 the fields before it add up to 4 + 4100 + 4 + 4 = 4112, so the byte
        // written is 4177.
        size_t at = 0;
        const Field* field = nullptr;
        for (const Field& f : kFields) {
            if (name == f.name) {
                field = &f;
                break;
            }
            at += size_t(f.count) * size_t(f.size);
        }
        if (field == nullptr) return fail("unknown field " + name);
        if (index < 0 || index >= field->count) return fail("index " + std::to_string(index) + " outside " + name);
        Write(frame.data() + at + size_t(index) * size_t(field->size), field->size, value);
    }
    *error = "no closing \"steps\" line";
    return std::string();
}
