// UTF-8 text helpers: read, write, count, compare and search zero-terminated UTF-8 by
// code point. Relies on the C library only (its wide lower-case mapping for
// utf8_stricmp).
//
// Nothing here validates: a character's length comes from its lead byte's bits and the
// bytes after it are trusted, except that no character runs past a zero byte. A
// character cut short by the terminator decodes as U+FFFD and ends at the terminator,
// so a cursor never steps over the end of a truncated text.
//
// Code points are ints; encoding compares them unsigned, so a negative one takes the
// four-byte form like any value from 0x10000 up.
#pragma once

int utf8_char_size(int ch);                       // bytes utf8_add_char writes for ch: 1 to 4
int utf8_char_size(const char* position);         // length its lead byte announces: 1 to 4

int utf8_get_char(const char* position);          // the code point there
int utf8_extract_char(const char*& cursor);       // the code point; cursor moves past it
void utf8_next_char(const char*& cursor);         // cursor moves past one character

inline int utf8_extract_char(char*& cursor)
{
    const char* p = cursor;
    int ch = utf8_extract_char(p);
    cursor += p - cursor;
    return ch;
}

inline void utf8_next_char(char*& cursor)
{
    const char* p = cursor;
    utf8_next_char(p);
    cursor += p - cursor;
}

void utf8_add_char(char*& cursor, int ch);        // encodes at cursor; cursor moves past it
int utf8_set_char(char* buffer, int ch);          // encodes at buffer; returns the byte count

// Code points before the terminator (bytes that are not 10xxxxxx), counted a word at a time.
int utf8_strlen(const char* text);
char* utf8_strcpy(char* destination, const char* text);   // with the terminator; returns destination

// Compare code point by code point, stopping after the first pair that differs or once
// a's code point is 0; the result is a's code point minus b's for that last pair.
int utf8_strcmp(const char* a, const char* b);
// As utf8_strcmp with both code points lower-cased for the test, but the result is the
// difference of the code points as they stand: only 0 has a fixed meaning.
int utf8_stricmp(const char* a, const char* b);
// As utf8_strcmp, stopping also after n pairs; the first pair is compared even for n <= 0.
int utf8_strncmp(const char* a, const char* b, int n);

// First character start of text where part begins; null when none, or when part or text
// is empty.
const char* utf8_strstr(const char* text, const char* part);
inline char* utf8_strstr(char* text, const char* part)
{
    return const_cast<char*>(utf8_strstr(static_cast<const char*>(text), part));
}

// Last character equal to code point a or b, searching back one whole character at a
// time from the terminator itself (so 0 finds the end); null when none.
const char* utf8_strrchr(const char* text, int a, int b);
inline char* utf8_strrchr(char* text, int a, int b)
{
    return const_cast<char*>(utf8_strrchr(static_cast<const char*>(text), a, b));
}

bool utf8_is_space(const char* position);         // the character there is white space
