// The crash dialog as a native window (Base/Os/Window): the two explanations, the details, send
// and don't-send buttons, the reply-address box, the notes and, on request, the report.
//
// Positions are the dialog's layout units (a quarter of the average character width across, an
// eighth of the character height down), turned into the window's 96-DPI units.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/OsX11.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

namespace
{

// A control's place in layout units. Painting and hit tests both go through IErrRect, so moving a
// box here moves its clickable area too.
struct IErrBox
{
    int x, y, w, h; // layout units
};

constexpr IErrBox BOX_TEXT2 = {10, 3, 399, 24};
constexpr IErrBox BOX_TEXT3 = {10, 30, 399, 16};
constexpr IErrBox BOX_DETAILS = {10, 49, 66, 14};
constexpr IErrBox BOX_SEND = {212, 49, 120, 14};
constexpr IErrBox BOX_DONT = {339, 49, 70, 14};
constexpr IErrBox BOX_CHECK = {212, 64, 185, 10};
constexpr IErrBox BOX_LABEL = {10, 73, 399, 8};
constexpr IErrBox BOX_NOTES = {10, 84, 399, 33};
constexpr IErrBox BOX_REPORT = {10, 121, 399, 126};
constexpr int DIALOG_W = 420;
// The notes end at 117, which leaves a margin of 5. With the details, the height grows by 247 -
// 117 = 130 to 252, and the report's end at 247 leaves the same margin.
constexpr int DIALOG_H = 122;
// The report box grows the dialog by the distance from the notes' bottom to its own.
constexpr int DETAILS_GROWTH = (BOX_REPORT.y + BOX_REPORT.h) - (BOX_NOTES.y + BOX_NOTES.h);

constexpr uint32_t COLOUR_TEXT = 0x000000;
constexpr uint32_t COLOUR_GREY = 0x808080;
constexpr uint32_t COLOUR_FRAME = 0x7A7A7A;
constexpr uint32_t COLOUR_FIELD = 0xFFFFFF;
constexpr uint32_t COLOUR_BUTTON = 0xE1E1E1;
constexpr uint32_t COLOUR_DEFAULT = 0x0078D7;

// One unit across is 1.5 window units, rounded down: 399 gives 598.
int IErrUnitsX(int du)
{
    return du * 3 / 2;
}
int IErrUnitsY(int du)
{
    return du * 13 / 8;
}

// Converts the edges, not the sizes, so boxes that meet in layout units also meet on screen.
// BOX_SEND runs from 49 to 63 down, which gives 79 to 102, a height of 23; converting its height
// of 14 alone would give 22.
OsWindowRect IErrRect(const IErrBox& box)
{
    return {IErrUnitsX(box.x), IErrUnitsY(box.y), IErrUnitsX(box.x + box.w), IErrUnitsY(box.y + box.h)};
}

// The right and bottom edges are outside, as in Fill, so a click on the boundary of two touching
// boxes belongs to one of them.
bool IErrInside(const IErrBox& box, int x, int y)
{
    const OsWindowRect r = IErrRect(box);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Drawing into the window's 24-bit buffer; rectangles in 96-DPI units.
struct IErrCanvas
{
    uint8_t* pixels;
    unsigned width, height;
    float scale;

    // Scales the edges to real pixels and clips to the buffer, so a rectangle partly outside the
    // window is allowed.
    void Fill(const OsWindowRect& r, uint32_t colour) const
    {
        const int x0 = (int)(r.left * scale), y0 = (int)(r.top * scale);
        const int x1 = (int)(r.right * scale), y1 = (int)(r.bottom * scale);
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < (int)height; ++y)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < (int)width; ++x)
            {
                // Rows follow each other without padding, three bytes per pixel, lowest colour
                // byte first: 0x0078D7 is stored as D7 78 00.
                uint8_t* p = pixels + ((size_t)y * width + (size_t)x) * 3;
                p[0] = (uint8_t)colour;
                p[1] = (uint8_t)(colour >> 8);
                p[2] = (uint8_t)(colour >> 16);
            }
    }
    // The one-unit border lies inside the rectangle, so it has to be drawn after the Fill of the
    // same area.
    void Frame(const OsWindowRect& r, uint32_t colour) const
    {
        Fill({r.left, r.top, r.right, r.top + 1}, colour);
        Fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
        Fill({r.left, r.top, r.left + 1, r.bottom}, colour);
        Fill({r.right - 1, r.top, r.right, r.bottom}, colour);
    }
};

// A small message box with one OK button. It only records in m_done that the user has finished;
// IErrShowMessage runs the loop that watches it.
class IErrMessageWindow : public OsWindow
{
public:
    const char* m_text = "";
    bool m_done = false;
    unsigned m_font = 0;

    ~IErrMessageWindow() { OsWindowDestroyData(this); }

    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override
    {
        const IErrCanvas canvas = {pixels, width, height, OsGetDpiScale()};
        const char* text = m_text;
        // Each call draws one line and moves text on to what is left. There is room for five
        // lines, at 16, 34, 52, 70 and 88.
        for (int y = 16; text && *text && y < 90; y += 18)
            OsWindowDrawText(this, m_font, COLOUR_TEXT, {16, y, 384, y + 18}, OS_TEXT_WRAP, text, &text);
        const OsWindowRect ok = {300, 96, 384, 120};
        canvas.Fill(ok, COLOUR_BUTTON);
        canvas.Frame(ok, COLOUR_DEFAULT);
        OsWindowDrawText(this, m_font, COLOUR_TEXT, ok, OS_TEXT_CENTER | OS_TEXT_VCENTER, "OK", nullptr);
    }
    void OnEvent(const OsMsg& msg) override
    {
        // The numbers repeat the OK rectangle of OnPaint and must change together with it.
        if ((msg.type == OS_MSG_BUTTON_UP && msg.code == OS_BUTTON_LEFT && msg.x >= 300 && msg.x < 384 &&
             msg.y >= 96 && msg.y < 120) ||
            (msg.type == OS_MSG_KEY_DOWN && (msg.code == OS_KEY_ENTER || msg.code == OS_KEY_ESCAPE)))
            m_done = true;
    }
};

// Returns only when the box is closed, since it pumps messages itself. The text is not copied and
// must stay valid until then.
void IErrShowMessage(const char* caption, const char* text)
{
    IErrMessageWindow box;
    box.m_text = text;
    OsWindowCreate(&box, caption, 400, 136, true);
    box.m_font = OsWindowAddFont(&box, -12, false, false);
    OsWindowRepaint(&box);
    while (!box.m_done && OsWindowGetHandle(&box) && OsWindowPumpMessage(1))
        ;
}

// The dialog window. Events change its flags and ask for a repaint, OnPaint draws from the flags,
// and IErrDialogWindow's loop acts on m_done and m_wantDetails. The notes and choices are members,
// so they survive when the window is destroyed and opened again for the details.
class IErrDialogWindowImpl : public OsWindow
{
public:
    ErrDialogState* m_state = nullptr;
    bool m_done = false;
    bool m_details = false;
    bool m_wantDetails = false;
    bool m_checked = true;
    bool m_sending = false; // the check box and the don't-send button are gone, the notes fixed
    bool m_sendVisible = true;
    // Empty until a send starts; from then on it replaces the send button's label.
    char m_countdown[128] = "";
    // Kept without a terminator. Code that needs a C string adds a zero, takes Ptr() after that
    // and trims the zero again, or the next typed character would land behind it.
    TArray<char> m_notes;
    unsigned m_reportTop = 0; // first report line shown
    unsigned m_font = 0;
    unsigned m_small = 0;

    ~IErrDialogWindowImpl() { OsWindowDestroyData(this); }

    // Called for the first window and again for the larger one with the report, so the fonts are
    // added anew each time.
    void Open()
    {
        const int height = DIALOG_H + (m_details ? DETAILS_GROWTH : 0);
        OsWindowCreate(this, m_state->title, (unsigned)IErrUnitsX(DIALOG_W), (unsigned)IErrUnitsY(height), true);
        m_font = OsWindowAddFont(this, -12, false, false);
        m_small = OsWindowAddFont(this, -11, false, false);
        // A window reopened while a send is under way needs its own timer, or the countdown would
        // stand still.
        if (m_sending)
            OsWindowSetTimer(this, 50);
        OsWindowRepaint(this);
    }

    void Button(const IErrCanvas& canvas, const IErrBox& box, const char* text, bool isDefault)
    {
        const OsWindowRect r = IErrRect(box);
        canvas.Fill(r, COLOUR_BUTTON);
        canvas.Frame(r, isDefault ? COLOUR_DEFAULT : COLOUR_FRAME);
        char plain[256];
        IErrPlainText(text, plain, sizeof(plain));
        OsWindowDrawText(this, m_font, COLOUR_TEXT, r, OS_TEXT_CENTER | OS_TEXT_VCENTER, plain, nullptr);
    }

    void Paragraph(const IErrBox& box, unsigned font, uint32_t colour, const char* text)
    {
        const OsWindowRect r = IErrRect(box);
        const int lineHeight = (int)OsWindowGetFontHeight(this, font) + 1;
        char plain[1024];
        IErrPlainText(text, plain, sizeof(plain));
        const char* next = plain;
        // The last line may reach past the box by up to half its height. BOX_TEXT3 is 26 units
        // high (48 to 74): with a line height of 16 the second line ends at 80, within the limit
        // of 82, and a third would not fit.
        for (int y = r.top; next && *next && y + lineHeight <= r.bottom + lineHeight / 2; y += lineHeight)
            OsWindowDrawText(this, font, colour, {r.left, y, r.right, y + lineHeight}, OS_TEXT_WRAP, next, &next);
    }

    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override
    {
        const IErrCanvas canvas = {pixels, width, height, OsGetDpiScale()};
        Paragraph(BOX_TEXT2, m_font, COLOUR_TEXT, ErrGetText(2));
        Paragraph(BOX_TEXT3, m_font, COLOUR_TEXT, ErrGetText(3));
        if (!m_details)
            Button(canvas, BOX_DETAILS, ErrGetText(9), false);
        // The same button cancels once the send has started, and its label is then the countdown.
        if (m_sendVisible)
            Button(canvas, BOX_SEND, m_countdown[0] ? m_countdown : ErrGetText(0), true);
        if (!m_sending)
        {
            Button(canvas, BOX_DONT, ErrGetText(1), false);
            const OsWindowRect box = IErrRect(BOX_CHECK);
            const OsWindowRect tick = {box.left, box.top + 1, box.left + 13, box.top + 14};
            canvas.Fill(tick, COLOUR_FIELD);
            canvas.Frame(tick, COLOUR_FRAME);
            if (m_checked)
                canvas.Fill({tick.left + 3, tick.top + 3, tick.right - 3, tick.bottom - 3}, COLOUR_TEXT);
            char plain[256];
            IErrPlainText(ErrGetText(5), plain, sizeof(plain));
            OsWindowDrawText(this, m_font, COLOUR_TEXT, {box.left + 18, box.top, box.right, box.bottom + 4}, 0, plain,
                             nullptr);
        }
        Paragraph(BOX_LABEL, m_font, COLOUR_TEXT, ErrGetText(4));

        const OsWindowRect notes = IErrRect(BOX_NOTES);
        canvas.Fill(notes, COLOUR_FIELD);
        canvas.Frame(notes, COLOUR_FRAME);
        m_notes.Add(0);
        const int lineHeight = (int)OsWindowGetFontHeight(this, m_font) + 1;
        const char* next = m_notes.Ptr();
        // Unlike in Paragraph, a line must fit completely, since the field has a visible border.
        for (int y = notes.top + 2; next && *next && y + lineHeight <= notes.bottom; y += lineHeight)
            OsWindowDrawText(this, m_font, m_sending ? COLOUR_GREY : COLOUR_TEXT,
                             {notes.left + 3, y, notes.right - 3, y + lineHeight}, OS_TEXT_WRAP, next, &next);
        m_notes.Trim(m_notes.Count() - 1);

        if (m_details)
            PaintReport(canvas);
    }

    void PaintReport(const IErrCanvas& canvas)
    {
        const OsWindowRect box = IErrRect(BOX_REPORT);
        canvas.Fill(box, COLOUR_FIELD);
        canvas.Frame(box, COLOUR_FRAME);
        const int lineHeight = (int)OsWindowGetFontHeight(this, m_small) + 1;
        const char* p = m_state->text;
        // Finds the first visible line by counting line breaks from the start of the report. If
        // there are fewer lines than m_reportTop, p stops at the terminator and the field stays
        // empty.
        for (unsigned skip = m_reportTop; skip && *p; ++p)
            if (*p == '\n')
                --skip;
        for (int y = box.top + 2; *p && y + lineHeight <= box.bottom; y += lineHeight)
        {
            char line[512];
            unsigned n = 0;
            // Characters beyond 511 are dropped, but the line is still read to its end, so the
            // next row starts with the next report line.
            for (; *p && *p != '\n'; ++p)
                if (*p != '\r' && n + 1 < sizeof(line))
                    line[n++] = *p;
            line[n] = 0;
            if (*p == '\n')
                ++p;
            OsWindowDrawText(this, m_small, COLOUR_TEXT, {box.left + 3, y, box.right - 3, y + lineHeight}, 0, line,
                             nullptr);
        }
    }

    // Carries out a button's action; the mouse and the keyboard both come through here.
    void Command(unsigned id)
    {
        switch (id)
        {
        case 1: // send, or cancel the send under way
            // The attempt count tells the button's two meanings apart: 0 sends, anything else
            // cancels. Cancelling only closes the dialog; ErrShowDialog then ends the job through
            // IErrDialogEnd.
            if (!m_state->attempts)
            {
                m_sending = true;
                m_notes.Add(0);
                IErrDialogSend(m_state, m_notes.Ptr(), m_checked);
                m_notes.Trim(m_notes.Count() - 1);
                OsWindowSetTimer(this, 50);
                // Polls at once so that the countdown appears without waiting for the first timer
                // message.
                Tick();
            }
            else
                m_done = true;
            break;
        case 2: // don't send
            m_done = true;
            break;
        case 1006: // details
            // Only a request: the window is replaced in IErrDialogWindow's loop, so it is not
            // destroyed while it is still handling its own event.
            m_wantDetails = true;
            break;
        }
    }

    // Follows the running send, on each timer message and once directly after the start. While it
    // runs, only a change of the shown second causes a repaint.
    void Tick()
    {
        int seconds = 0;
        const ErrSendStatus status = IErrDialogPoll(m_state, &seconds);
        if (status == ERR_SEND_RUNNING)
        {
            if (seconds != m_state->secondsShown)
            {
                m_state->secondsShown = seconds;
                IErrCountdownText(seconds, m_countdown, sizeof(m_countdown));
                OsWindowRepaint(this);
            }
            return;
        }
        // The timer has to stop before IErrShowMessage starts its own message loop; otherwise
        // another tick could arrive there and open a second message.
        OsWindowKillTimer(this);
        m_sendVisible = false;
        OsWindowRepaint(this);
        if (status == ERR_SEND_SENT)
        {
            IErrShowMessage(m_state->title, ErrGetText(6));
            m_done = true;
            return;
        }
        IErrDialogSend(m_state, "", m_checked); // a second attempt is refused
        IErrShowMessage(m_state->title, ErrGetText(7));
    }

    void OnEvent(const OsMsg& msg) override
    {
        switch (msg.type)
        {
        case OS_MSG_BUTTON_UP:
            if (msg.code != OS_BUTTON_LEFT)
                break;
            // The conditions match those in OnPaint, so a button that is not drawn cannot be
            // clicked. Details stays available during a send.
            if (!m_details && IErrInside(BOX_DETAILS, msg.x, msg.y))
                Command(1006);
            else if (m_sendVisible && IErrInside(BOX_SEND, msg.x, msg.y))
                Command(1);
            else if (!m_sending && IErrInside(BOX_DONT, msg.x, msg.y))
                Command(2);
            else if (!m_sending && IErrInside(BOX_CHECK, msg.x, msg.y))
            {
                m_checked = !m_checked;
                OsWindowRepaint(this);
            }
            break;
        case OS_MSG_WHEEL:
            if (m_details)
            {
                const int steps = (int)msg.code / 40;
                m_reportTop = steps > 0 && (unsigned)steps > m_reportTop ? 0 : m_reportTop - steps;
                OsWindowRepaint(this);
            }
            break;
        case OS_MSG_KEY_DOWN:
            // Escape closes the dialog in every state, also during a send.
            if (msg.code == OS_KEY_ESCAPE)
                Command(2);
            else if (!m_sending && msg.code == OS_KEY_BACKSPACE && m_notes.Count())
            {
                // Enter stores two characters, so Backspace removes both together and leaves no
                // stray carriage return.
                const bool pair = m_notes.Count() >= 2 && m_notes[m_notes.Count() - 1] == '\n' &&
                                  m_notes[m_notes.Count() - 2] == '\r';
                m_notes.Trim(m_notes.Count() - (pair ? 2 : 1));
                OsWindowRepaint(this);
            }
            else if (!m_sending && msg.code == OS_KEY_ENTER && m_notes.Count() + 2 < ERR_NOTES_CHARS)
            {
                m_notes.Add('\r');
                m_notes.Add('\n');
                OsWindowRepaint(this);
            }
            break;
        case OS_MSG_CHAR:
            // Keeps the notes at 511 characters or fewer, so that they fill at most
            // ERR_NOTES_CHARS with the terminator. Control characters are left out here because
            // Enter and Backspace are handled as keys.
            if (!m_sending && msg.code >= 32 && msg.code != 127 && m_notes.Count() + 1 < ERR_NOTES_CHARS)
            {
                const char16_t wide[2] = {(char16_t)msg.code, 0};
                char ansi[4];
                StrToAnsi(ansi, wide, sizeof(ansi));
                if (ansi[0])
                {
                    m_notes.Add(ansi[0]);
                    OsWindowRepaint(this);
                }
            }
            break;
        case OS_MSG_TIMER:
            if (m_sending)
                Tick();
            break;
        default:
            break;
        }
    }
};

} // namespace

// Runs the dialog until it is finished or closed. *shown stays 0 only when there is no display,
// which tells ErrShowDialog to use the console; once it is 1, closing the window is the user's
// answer.
int IErrDialogWindow(ErrDialogState* state, int* shown)
{
    *shown = 0;
    if (!OsX11GetDisplay())
        return 0;
    *shown = 1;
    IErrDialogWindowImpl dialog;
    dialog.m_state = state;
    dialog.Open();
    while (!dialog.m_done)
    {
        // m_wantDetails is not cleared; m_details, set inside, is what makes this happen only
        // once.
        if (dialog.m_wantDetails && !dialog.m_details)
        {
            // The window grows by the report box, staying centred.
            dialog.m_details = true;
            OsWindowDestroyData(&dialog);
            dialog.Open();
        }
        // The handle is tested before the pump, so the loop does not wait for messages of a window
        // that no longer exists.
        if (!OsWindowGetHandle(&dialog) || !OsWindowPumpMessage(1))
            break; // closed from outside
    }
    return 0;
}
