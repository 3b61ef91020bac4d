#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"

#include "Base/Os/Exe/IoSocket.h"
#include "Tests/Base/Os/Exe/ErrDump/Dialog/SmtpFake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace
{

constexpr unsigned CAPACITY = 8192;

class ErrMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrDialogResetForTests();
        ErrSetMailConfig(nullptr, "test.example", "crash@test.example", "a@test.example; b@test.example");
        ErrSetReplyAddress(u"player@mail.test");
        m_text.assign(CAPACITY, '\0');
    }
    void TearDown() override
    {
        ErrDialogResetForTests();
        IoSocketSetConnectProcForTests(nullptr);
    }

    // Sends the report synchronously; the exit code.
    uint32_t Send(const std::string& server, const char* notes, int includeAddress, const std::string& report)
    {
        memcpy(m_text.data(), report.c_str(), report.size() + 1);
        uint32_t result = 99;
        EXPECT_EQ(ErrMailSend(u"Vy", server.c_str(), "Assertion", "Base\\Rtl\\Str.cpp", 42, notes, CAPACITY,
                              m_text.data(), 1, includeAddress, &result),
                  nullptr);
        return result;
    }

    // Shows the dialog for `report` on a terminal that types `answers`; *shown gets what it
    // printed.
    void ShowOnConsole(const std::string& answers, const std::string& report, const char* file,
                       int line, std::string* shown)
    {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        ASSERT_EQ(write(in[1], answers.data(), answers.size()), (ssize_t)answers.size());
        close(in[1]);
        ErrDialogSetConsoleForTests(in[0], out[1]);
        memcpy(m_text.data(), report.c_str(), report.size() + 1);
        EXPECT_EQ(ErrShowDialog(u"Vy", "Exception", file, line, CAPACITY, m_text.data()), 0);
        close(in[0]);
        close(out[1]);
        char chunk[4096];
        ssize_t n;
        while ((n = read(out[0], chunk, sizeof(chunk))) > 0)
            shown->append(chunk, (size_t)n);
        close(out[0]);
    }

    static std::string Conversation(const std::string& message)
    {
        return "helo test.example\r\nmail from:<crash@test.example>\r\nrcpt to:<a@test.example>\r\n"
               "rcpt to:<b@test.example>\r\ndata\r\n" +
               message;
    }

    std::string m_text;
};

} // namespace

TEST_F(ErrMailTest, ServerReceivesTheExactMessage)
{
    SmtpFake server;
    EXPECT_EQ(Send(RelayAddress(server.Port()), "it broke\r\n.while loading", 1,
                   "*--> Crash <--*\r\nReport\r\n.dot\r\n"),
              0u);
    const std::string message =
        "From: crash@test.example <crash@test.example>\r\n"
        "To: a@test.example; b@test.example\r\n"
        "Subject: Error:Assertion Vy (Str.cpp:42) (notes)\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\n"
        "\r\n"
        "*--> Crash <--*\r\nReport\r\n..dot\r\n" // a line starting with a dot gets a second one
        "\r\n*--> Email from <--*\r\n"
        "player@mail.test\r\n"
        "\r\n"
        "User notes:\r\nit broke\r\n..while loading\r\n"
        "\r\n.\r\n";
    // A relay on a port other than 25 first gets the protocol byte.
    EXPECT_EQ(server.Received(), "\x08" + Conversation(message) + "quit\r\n");
}

// A message the server refuses after its data is not sent.
TEST_F(ErrMailTest, RejectionAfterTheDataIsNotSent)
{
    SmtpFake server("554 rejected");
    EXPECT_EQ(Send(RelayAddress(server.Port()), "", 1, "report"), 1u);
    const std::string received = server.Received();
    EXPECT_NE(received.find("\r\n.\r\n"), std::string::npos);
    EXPECT_EQ(received.find("quit"), std::string::npos);
}

// Without notes and without the reply address; a relay named without a port is reached on 25
// and gets no protocol byte.
TEST_F(ErrMailTest, PlainSendToPort25)
{
    SmtpFake server;
    static unsigned s_port;
    s_port = server.Port();
    IoSocketSetConnectProcForTests([](int fd, const void* address, unsigned bytes) {
        sockaddr_in to;
        memcpy(&to, address, sizeof(to));
        if (ntohs(to.sin_port) != 25)
            return -1;
        to.sin_port = htons((uint16_t)s_port);
        return connect(fd, (const sockaddr*)&to, sizeof(to));
    });
    EXPECT_EQ(Send("127.0.0.1", "", 0, "report"), 0u);
    const std::string message = "From: crash@test.example <crash@test.example>\r\n"
                                "To: a@test.example; b@test.example\r\n"
                                "Subject: Error:Assertion Vy (Str.cpp:42)\r\n"
                                "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                                "\r\n"
                                "report\r\n*--> Email from <--*\r\ncrash@test.example\r\n\r\n\r\n.\r\n";
    EXPECT_EQ(server.Received(), Conversation(message) + "quit\r\n");
}

TEST_F(ErrMailTest, UnreachableRelayIsNotSent)
{
    // A port nothing listens on: the one address fails, so does the send.
    unsigned port = 0;
    close(LoopbackBind(0, &port));
    EXPECT_EQ(Send(RelayAddress(port), "", 1, "report"), 1u);
    EXPECT_EQ(Send("no-such-host.invalid:6112", "", 1, "report"), 1u);
}

// The record takes the end of the text buffer and cuts a report that runs into it.
TEST_F(ErrMailTest, LongReportIsCutBeforeTheRecord)
{
    SmtpFake server;
    const std::string report(CAPACITY - 1, 'r');
    EXPECT_EQ(Send(RelayAddress(server.Port()), "", 1, report), 0u);
    const std::string received = server.Received();
    const size_t start = received.find("\r\n\r\n") + 4;
    const size_t end = received.find("\r\n*--> Email from <--*");
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end - start, CAPACITY - 2300);
    EXPECT_GT(end - start, CAPACITY - 2400);
    EXPECT_EQ(received.substr(start, end - start).find_first_not_of('r'), std::string::npos);
}

// The dialog on a terminal: notes, the reply-address choice and the send with its result.
TEST_F(ErrMailTest, ConsoleDialogSendsWithTheUsersChoices)
{
    SmtpFake server;
    ErrSetMailConfig(RelayAddress(server.Port()).c_str(), nullptr, nullptr, nullptr);
    std::string shown;
    ASSERT_NO_FATAL_FAILURE(ShowOnConsole("the map was loading\nn\nw\ns\n", "report text",
                                          "Base\\Os\\Exe\\ErrDump\\EdSignal.cpp", 7, &shown));

    EXPECT_NE(shown.find("Send report to Tessaryn"), std::string::npos); // '&' markers gone
    EXPECT_NE(shown.find("report text"), std::string::npos);             // the details
    EXPECT_NE(shown.find("Your error log has been sent to Tessaryn. Your help is appreciated!"), std::string::npos);
    const std::string received = server.Received();
    EXPECT_NE(received.find("Subject: Error:Exception Vy (EdSignal.cpp:7) (notes)\r\n"), std::string::npos);
    EXPECT_NE(received.find("*--> Email from <--*\r\ncrash@test.example\r\n"), std::string::npos);
    EXPECT_NE(received.find("User notes:\r\nthe map was loading\r\n"), std::string::npos);
}

TEST_F(ErrMailTest, TextsAndTheirDefaults)
{
    EXPECT_STREQ(ErrGetText(8), "Cancel send:%u");
    ErrSetText(8, "Abbrechen:%u");
    ErrSetText(10, "ignored");
    EXPECT_STREQ(ErrGetText(8), "Abbrechen:%u");
    EXPECT_STREQ(ErrGetText(10), "");
}

// A relay that never answers: when the countdown runs out the send has failed.
TEST_F(ErrMailTest, ConsoleDialogGivesUpAtTheDeadline)
{
    SilentServer server;
    ErrSetMailConfig(RelayAddress(server.Port()).c_str(), nullptr, nullptr, nullptr);
    ErrDialogSetDeadlineForTests(300);
    std::string shown;
    ASSERT_NO_FATAL_FAILURE(ShowOnConsole("\ny\ns\n", "report", "A.cpp", 1, &shown));
    EXPECT_NE(shown.find("Cancel send:0"), std::string::npos);
    EXPECT_NE(shown.find("An error prevented your email from being sent to Tessaryn!"), std::string::npos);
}
