// The shown book and the page facts every book view reads.
#include "Vy/Ui/Book/Book.h"

#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <cstring>
#include <memory>

namespace IBkContextFile
{

// Keeps the context of the one open book and answers questions about its pages from the item
// tables and the client's item data. BkContextCreate() has to run before anything that reads the
// context; BkContextFill() then checks an item and fills it in. Definitions, mask bits and page
// texts count from 0, while the views' page numbers give the first definition page 1, which
// explains the page - 1 and + 1 throughout.
constexpr uint32_t PAGE_VALUE_BASE = 0x0B000000;
constexpr uint32_t TEXT_CONTENTS = 71972;

std::unique_ptr<BkContext> s_context;

const ConstItemBook* IRow(uint32_t book)
{
    return book < ITEM_BOOKS ? ConstItemGetBook(book) : nullptr;
}

unsigned IPageDefs(const ConstItemBook* row)
{
    return row && row->pagesFirst && row->pagesEnd > row->pagesFirst
               ? (unsigned)(row->pagesEnd - row->pagesFirst)
               : 0;
}

} // namespace IBkContextFile

using namespace IBkContextFile;

uint32_t BkPageItemValue(uint32_t book, unsigned pageNumber)
{
    // Book 2, page number 5 gives 0x0B000205. Only the low 8 bits of the page number survive, so
    // 256 would give the same value as 0.
    return PAGE_VALUE_BASE | (book << 8) | (pageNumber & 0xFF);
}

bool BkPageDefGet(uint32_t book, unsigned pageNumber, BkPageDef* out)
{
    const ConstItemBook* row = IRow(book);
    // IPageDefs() is 0 for a null row, so this one test also guards the row access below. On
    // failure out is left untouched.
    if (pageNumber >= IPageDefs(row))
        return false;
    *out = {BkPageItemValue(book, pageNumber), pageNumber, BK_PAGE_FLAG_TAKE_OUT,
            row->pagesFirst[pageNumber]};
    return true;
}

void BkContextCreate()
{
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = std::make_unique<BkContext>();
    *s_context = {};
    s_context->book = BK_NO_BOOK;
    // BK_KINDS is one past the last kind BkContextFill() accepts, so it marks a context not yet
    // filled.
    s_context->kind = BK_KINDS;
}

void BkContextDestroy()
{
    s_context.reset();
}

BkContext* BkContextGet()
{
    ASSERT_TEXT(s_context, "s_context");
    return s_context.get();
}

bool BkContextExists()
{
    return s_context != nullptr;
}

bool BkContextFill(uint32_t item)
{
    const uint32_t book = ItemCliGetBookIndex(item);
    const ConstItemBook* row = IRow(book);
    if (!row)
    {
        LogMsg(LOG_ERROR, "Book: item %u is no book (book %u); not opened", item, book);
        return false;
    }
    if (row->value1 >= BK_KINDS)
    {
        LogMsg(LOG_ERROR, "Book: book %u of item %u has the unknown kind %u; not opened", book,
               item, row->value1);
        return false;
    }
    const unsigned defs = IPageDefs(row);
    // With 5 definitions only bits 0 to 4 may be set: 0x1F passes, while 0x20 shifted right by 5
    // leaves 1 and is refused. A 32-bit value can't be shifted by 32 or more, hence the defs < 32
    // test.
    const uint32_t mask = ItemCliGetCode648Value(item);
    // The mask holds a bit per page of the book; more bits than pages is data the server got wrong.
    if (MathBitCount(mask) > defs + 1 || (defs < 32 && (mask >> defs) != 0))
    {
        LogMsg(LOG_ERROR, "Book: item %u names pages 0x%x of a book of %u pages; not opened", item,
               mask, defs);
        return false;
    }
    // Nothing is written before all the checks have passed, so a refused item leaves the previous
    // book's context whole.
    BkContext* context = BkContextGet();
    context->item = item;
    context->book = book;
    context->kind = row->value1;
    context->flags = row->value2;
    context->description = row->textId;
    context->picture = row->fileId;
    // The contents count as a page: 5 definitions make a page count of 6.
    context->pageCount = defs + 1;
    context->pageMask = mask;
    return true;
}

bool BkUtilGetPageInfo(unsigned page, BkPageInfo* out)
{
    *out = {};
    out->page = page;
    const BkContext* context = BkContextGet();
    if (page == BK_PAGE_TOC)
    {
        out->owned = true;
        return true;
    }
    if (!BkPageDefGet(context->book, page - 1, &out->def))
    {
        LogMsg(LOG_ERROR, "Book: page %u past the %u pages of book %u", page, context->pageCount,
               context->book);
        return false;
    }
    out->hasDef = true;
    // Mask 0x5 means pages 1 and 3 are in the book and page 2 is not. A page beyond the mask's 32
    // bits counts as missing.
    out->owned = page - 1 < 32 && (context->pageMask >> (page - 1) & 1) != 0;
    out->looseItem = BkUtilGetLoosePageItem(page);
    const uint16_t* texts[4] = {};
    ItemCliGetBookPageTexts(context->item, page - 1, texts);
    // An empty text becomes null, so callers need just one test for "no text".
    const auto text = [](const uint16_t* t) { return t && *t ? t : nullptr; };
    out->title = text(texts[0]);
    out->missingTitle = text(texts[1]);
    out->body = text(texts[2]);
    out->fourth = text(texts[3]);
    return true;
}

const uint16_t* BkUtilGetPageTitle(const BkPageInfo& info)
{
    if (info.page == BK_PAGE_TOC)
        return TextEncodeString(TEXT_CONTENTS);
    if (!info.owned && info.missingTitle)
        return info.missingTitle;
    return info.title;
}

const uint16_t* BkUtilGetBookName()
{
    const uint16_t *name = nullptr, *description = nullptr;
    ItemCliGetNameAndInfo(BkContextGet()->item, 0, 0, 0, &name, &description);
    return name;
}

int BkUtilGetPageFromItem(uint32_t item)
{
    uint32_t value = 0;
    if (!ItemCliGetValue(item, &value))
        return -1;
    const BkContext* context = BkContextGet();
    BkPageDef def;
    // The walk ends when BkPageDefGet() runs out of definitions. A match on definition 0 returns
    // page 1; no match returns -1.
    for (unsigned k = 0; BkPageDefGet(context->book, k, &def); ++k)
        if (def.itemValue == value)
            return (int)def.pageNumber + 1;
    return -1;
}

uint32_t BkUtilGetLoosePageItem(unsigned page)
{
    BkPageDef def;
    if (page == BK_PAGE_TOC || !BkPageDefGet(BkContextGet()->book, page - 1, &def))
        return 0;
    return ItemCliFindItemByAuxValue(def.itemValue, 0);
}

unsigned BkUtilGetPageDefCount()
{
    return IPageDefs(IRow(BkContextGet()->book));
}

int32_t BkOpeningDropCode(uint32_t item, uint32_t dropped)
{
    return item != dropped && BkContextGet()->pageMask == 0 ? BkBoardDropCode(item) : 0;
}

int32_t BkBoardDropCode(uint32_t item)
{
    const int page = BkUtilGetPageFromItem(item);
    BkPageInfo info;
    // Nonzero only when the item matches a page of the open book that is still missing from it; a
    // page already in gives 0.
    return page > 0 && BkUtilGetPageInfo((unsigned)page, &info) && !info.owned ? 3 : 0;
}
