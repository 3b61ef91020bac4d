// The command-line parser: options, positional arguments and response files.
//
// The caller describes its arguments as a table of definitions; CmdParse reads a command line
// (or the process's own) against it and CmdGetValue answers each argument's value by id. Options
// start with '-' or '/': "-name", "-name=value", "-name:value", "-namevalue", "-name value";
// flags take a '+' or '-' suffix, and several flags may share one token ("-ab"). An '@' token
// names a UTF-16 response file (starting with the byte order mark) whose text is parsed the
// same way. Errors go to the caller's error handler with one of the CMD_ERROR codes.
//
// A parser is used by one thread at a time. Misuse (a bad handle, an unknown id, a definition of
// no known type) is an assertion; bad command lines and response files are reported, never
// asserted on.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

// Definition flags: the value type in bits 8-15, the argument kind in bits 0-7.
enum : unsigned
{
    CMD_TYPE_MASK = 0xFF00,
    CMD_TYPE_FLAG = 0x0000,
    CMD_TYPE_FLOAT = 0x0100,
    CMD_TYPE_INT = 0x0200,
    CMD_TYPE_STRING = 0x0300,
    CMD_TYPE_UNSIGNED = 0x0400,

    CMD_KIND_MASK = 0xFF,
    CMD_KIND_NAMED = 0,
    CMD_KIND_OPTIONAL = 1, // optional positional argument
    CMD_KIND_REQUIRED = 2, // required positional argument

    CMD_FLAG_DEFAULT_ON = 0x20000,       // a flag that is 1 until named without a suffix
    CMD_FLAG_CASE_SENSITIVE = 0x1000000, // the name is matched case-sensitively
};

// Error codes of the error handler.
enum : unsigned
{
    CMD_ERROR_INVALID_ARGUMENT = 0, // "Invalid argument: %s"
    CMD_ERROR_INVALID_FILE = 1,     // "Invalid file: %s"
    CMD_ERROR_INVALID_VALUE = 2,    // "Argument %s invalid value: %s"
    CMD_ERROR_TOO_FEW = 3,          // "Too few arguments"
    CMD_ERROR_TOO_MANY = 4,         // "Too many arguments: %s"
};

struct CmdArgDef
{
    unsigned flags;
    const char16_t* name; // null for a positional argument
    unsigned id;
};

// Accepts a positional argument that no definition takes (non-zero) or refuses it.
using CmdExtraProc = int (*)(const char16_t* text, void* user);
using CmdErrorProc = void (*)(const char16_t* message, unsigned code, const char16_t* argument,
                              const char16_t* value, void* user);

HCmdParser CmdParserCreate(const CmdArgDef* definitions, unsigned count);
// 1 when the whole text was accepted. A null text parses the process's command line without the
// program name.
int CmdParse(HCmdParser parser, CmdExtraProc extra, CmdErrorProc error, const char16_t* text,
             void* user);
// The value of the argument with that id: 0 or 1 for a flag, the bits of a float, an integer, or
// a string (const char16_t*, owned by the parser).
unsigned_ptr CmdGetValue(HCmdParser parser, unsigned id);
