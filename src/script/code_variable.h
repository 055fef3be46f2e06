// Variable names and slots.
// Not built yet: the name tables and slot lookups; only whether they exist.
#pragma once

// Whether the instance-variable name table exists (it is made while the game data
// loads). Before that, errors cannot be raised to scripts and are shown instead.
bool Code_Variable_InstanceTableExists();

// Variables an instance reserves (the game data's instance variable count).
extern int g_nInstanceVariables;
