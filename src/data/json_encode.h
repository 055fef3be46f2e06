// JSON text of script values.
//
// Not done yet: the JSON built-ins; only what error reporting needs of
// json_stringify.
#pragma once

struct RValue;
class CInstance;
struct json_object;

// Marks an array or object as being encoded for its lifetime: one met again inside
// itself is not Fresh, and is written as null rather than followed for ever.
class JsonOpenGuard {
public:
    explicit JsonOpenGuard(const void* thing);
    ~JsonOpenGuard();
    JsonOpenGuard(const JsonOpenGuard&) = delete;
    JsonOpenGuard& operator=(const JsonOpenGuard&) = delete;
    bool Fresh() const { return m_fresh; }

private:
    bool m_fresh;
};

// A new JSON object (json-c) for the value: numbers, strings, bools, arrays and
// structs; the name is what a filter function would be told.
json_object* EncodeValue(const char* name, const RValue* value);
// json_stringify(value, pretty): the result becomes the value's JSON text, pretty
// printed when the second argument is true.
void F_JsonEncodeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
