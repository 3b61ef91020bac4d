// A mail server on loopback for one conversation: it greets, answers each command with the reply
// the test chose, reads the message up to its closing dot, and keeps every byte it received.
#pragma once

#include "Tests/Support/Loopback.h"

#include <atomic>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The "host:port" form of a relay on a loopback port.
inline std::string RelayAddress(unsigned port)
{
    return "127.0.0.1:" + std::to_string(port);
}

class SmtpFake
{
public:
    // dataReply: the answer to the end of the message ("250 queued", "554 rejected", ...).
    explicit SmtpFake(std::string dataReply = "250 queued") : m_dataReply(std::move(dataReply))
    {
        m_listen = LoopbackListen(0, 4, &m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~SmtpFake()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }

    unsigned Port() const { return m_port; }
    // Everything received, once the conversation is over.
    std::string Received()
    {
        for (int i = 0; i < 1000 && !m_finished.load(); ++i)
            usleep(10000);
        return m_received;
    }

private:
    void Send(int fd, const std::string& line) { (void)!write(fd, line.data(), line.size()); }

    // Reads at least one byte, up to and including `end`; false when the peer went away first.
    bool ReadUntil(int fd, const std::string& end)
    {
        char ch;
        do
        {
            if (read(fd, &ch, 1) != 1)
                return false;
            m_received += ch;
        } while (m_received.size() < end.size() ||
                 m_received.compare(m_received.size() - end.size(), end.size(), end));
        return true;
    }

    void Serve()
    {
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd >= 0)
        {
            Send(fd, "220 fake ready\r\n");
            bool open = true;
            while (open && ReadUntil(fd, "\r\n"))
            {
                const size_t start = m_received.rfind("\r\n", m_received.size() - 3);
                std::string line = m_received.substr(start == std::string::npos ? 0 : start + 2);
                if (!line.empty() && line[0] == '\x08')
                    line.erase(0, 1);
                if (line.rfind("helo ", 0) == 0 || line.rfind("mail from:", 0) == 0 || line.rfind("rcpt to:", 0) == 0)
                    Send(fd, "250-first line of a longer reply\r\n250 ok\r\n");
                else if (line == "data\r\n")
                {
                    Send(fd, "354 go on\r\n");
                    if (!ReadUntil(fd, "\r\n.\r\n"))
                        break;
                    Send(fd, m_dataReply + "\r\n");
                    open = m_dataReply[0] == '2';
                }
                else if (line == "quit\r\n")
                {
                    Send(fd, "221 bye\r\n");
                    open = false;
                }
                else
                    Send(fd, "500 what\r\n");
            }
            close(fd);
        }
        m_finished.store(true);
    }

    std::string m_dataReply;
    int m_listen;
    unsigned m_port = 0;
    std::string m_received;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// A server that takes connections and never says a word.
class SilentServer
{
public:
    SilentServer() { m_listen = LoopbackListen(0, 4, &m_port); }
    ~SilentServer() { close(m_listen); }
    unsigned Port() const { return m_port; }

private:
    int m_listen;
    unsigned m_port = 0;
};
