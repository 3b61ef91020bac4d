// The client's command-line parameters.
//
// ParamParse reads the process's command line once, at the start of the client's start-up,
// against the fixed option table; every value then lives in one of three stores indexed by a
// parameter id (flags 0-43, strings 44-56, unsigned values 57-62), and every subsystem reads it
// through the accessors below. Nothing parses the command line again.
//
// Parsing runs on the main thread before any worker exists; afterwards the stores are only read,
// except the `fqdn` flag, which network start-up may set. No lock is taken. An id outside its
// store's range is an assertion; an id that no option sets reads as 0 or as an empty string.
// An error in the command line (an unknown option, a value that does not parse) ends the parse
// there: the options before it count, those after it are not read. Each error is printed on
// standard error at once and kept for the log, which opens later (ParamLogErrors).
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    PARAM_FLAG_FIRST = 0,
    PARAM_STRING_FIRST = 44,
    PARAM_VALUE_FIRST = 57,
    PARAM_VALUE_END = 63,

    PARAM_STRING_CHARS = 260, // 259 characters and the terminating zero
};

// Parameter ids of the options (ids with no option are never set).
enum ParamId : unsigned
{
    PARAM_AUTOLOGIN = 1,
    PARAM_BMP = 2,
    PARAM_DIAG = 4,
    PARAM_DSOUND = 5,
    PARAM_IMAGE = 6,
    PARAM_NOFQDN = 9,
    PARAM_FQDN = 10,
    PARAM_LODFULL = 14,
    PARAM_LOG = 15,
    PARAM_MUTE = 18,
    PARAM_NOPATCHUI = 21,
    PARAM_NOSHADERS = 22,
    PARAM_NOSOUND = 23,
    PARAM_NOUI = 24,
    PARAM_OLDFOV = 25,
    PARAM_FMOD = 26,
    PARAM_PERF = 27,
    PARAM_MCE = 29,
    PARAM_REPAIR = 30,
    PARAM_RESETMAP = 31,
    PARAM_SNDASIO = 32,
    PARAM_SNDFASTBUF = 33,
    PARAM_SNDWINMM = 34,
    PARAM_UNINSTALL = 37,
    PARAM_UPDATE = 38,
    PARAM_WINDOWED = 40,
    PARAM_PREFRESETLOCAL = 41,
    PARAM_EXIT = 42,
    PARAM_UISIZENORMAL = 43,

    PARAM_AUTHSRV = 45,
    PARAM_CHARACTER = 46,
    PARAM_EMAIL = 47,
    PARAM_MAP = 48,
    PARAM_MOCK = 49,
    PARAM_PASSWORD = 51,
    PARAM_PORTALDLL = 54,
    PARAM_PORTAL = 55,

    PARAM_PORT = 57,
    PARAM_PORTAL_PORT = 58,
    PARAM_FPS = 59,
    PARAM_MAP_TRAVEL = 60,
    PARAM_STRESS = 61,
    PARAM_SAI = 62,
};

void ParamParse();
// Logs the errors of the parse (once; later calls log nothing). The start calls it as soon as its
// log is open.
void ParamLogErrors();

uint32_t ParamGetFlag(unsigned flag);
// Never null: an unset string reads as "".
const char16_t* ParamGetString(unsigned string);
uint32_t ParamGetValue(unsigned value);
// Both answer 1. A string is cut to 259 characters.
int ParamSetFlag(unsigned flag, uint32_t value);
int ParamSetString(unsigned string, const char16_t* text);

// Tests: clears the stores and the parsed-once flag, then parses text as ParamParse parses the
// process's command line (the program name left out).
void ParamParseTextForTests(const char16_t* text);
