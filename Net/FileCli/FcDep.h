// The file dependency table: for every content base id, its current file id and the base ids it
// needs. The file servers publish it as one file (little-endian words: a 0 header, then records
// {file id, base id, dependency base ids..., 0} back to back). The file client loads it once per
// run and expands requests for base ids into the ordered list of files to fetch: every file
// after its dependencies, each base id once.
//
// The table is server data: a malformed table, a dependency cycle or a dependency without a
// record is logged and fails that load or request; nothing here ends the client. Every call takes
// the dependency lock; any thread. An expansion is linear in the records and dependencies it
// reaches, however often sub-trees are shared.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct FcDepPair
{
    uint32_t fileId;
    uint32_t baseId;
};

// Error codes of FcDepLoad.
enum : unsigned
{
    FCDEP_OK = 0,
    FCDEP_ERROR_SHORT = 1,         // no 4-byte header, or a record shorter than its 8-byte head
    FCDEP_ERROR_HEADER = 2,        // header word not 0
    FCDEP_ERROR_FILE_ID = 3,       // a record with file id 0
    FCDEP_ERROR_BASE_ID = 4,       // a record with base id 0
    FCDEP_ERROR_UNTERMINATED = 5,  // a dependency list not ended by 0 before the end
};

struct FcDepContext;

// Adds every record of a table; records before an error stay. A base id already present keeps
// its first record (the repeat is logged).
unsigned FcDepLoad(unsigned bytes, const void* data);
// One record; 0 when the base id is present already.
int FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* ids);
// Replaces pairs (only their base ids are read) by the files to fetch: every record after its
// dependencies (for dependencies d1..dn the sub-tree of dn first, d1's last before the record),
// each base id once; base ids without a record are dropped. With noDeps only the named records.
// *context is made on first use and reused by later calls. 0, with pairs emptied, when a
// dependency has no record or the dependencies form a cycle (logged).
int FcDepExpand(TArray<FcDepPair>* pairs, FcDepContext** context, int noDeps);
void FcDepFreeContext(FcDepContext* context);
// {file id, base id} of every record in table order.
void FcDepListAll(TArray<FcDepPair>* pairs);
// The records of a table without storing it, in file order; 0 (logged "FcDep2") for a malformed
// table, with the pairs before the fault appended.
int FcDepParsePairs(unsigned bytes, const void* data, TArray<FcDepPair>* pairs);
// Frees every record.
void FcDepClear();
