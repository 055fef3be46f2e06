// Code entries: the event handlers, scripts and creation code of the game data.
//
// Not done yet: the entries themselves (their table, loading, running) come
// with the interpreter; only the static struct maker is here.
#pragma once

class QFObjectBase;

// A new static struct: class "[[Method]]", the standard object prototype,
// extensible, the default own-property lookup, kept alive by the global
// container.
QFObjectBase* Code_CreateStatic();
