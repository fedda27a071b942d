// The engine between a session and its line: a line that is gone still delivers what
// arrived before it went, so a receiver that ends on hang-up keeps the file's tail;
// a line that takes everything at once still has its input read as it writes.

#include "transfer/transfer_engine.h"

#include <gtest/gtest.h>

#include <string_view>

#include <algorithm>
#include <memory>
#include <vector>

namespace ov::transfer {
namespace {

// A session that keeps everything it receives and, when aborted, ends with it.
class CollectingSession : public ProtocolSession {
public:
    void Start(Millis) override {}
    void Receive(std::span<const uint8_t> bytes, Millis) override {
        received.insert(received.end(), bytes.begin(), bytes.end());
    }
    void Poll(Millis) override {}
    void Abort() override { Finish(true); }
    Millis NextDeadline() const override { return kNoDeadline; }
    std::vector<uint8_t> received;
};

// A line whose carrier is already gone with input still queued.
class HungUpLine : public TransferLine {
public:
    explicit HungUpLine(size_t pending) : m_pending(pending) {}
    size_t Read(std::span<uint8_t> buffer) override {
        size_t n = std::min(buffer.size(), m_pending - m_at);
        for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(m_at + i);
        m_at += n;
        return n;
    }
    size_t Write(std::span<const uint8_t> bytes) override { return bytes.size(); }
    bool Lost() override { return true; }

private:
    size_t m_pending;
    size_t m_at = 0;
};

TEST(TransferEngine, ALostLineIsReadToTheEndBeforeTheSessionEnds) {
    // More than one step takes, so the tail arrives in later steps.
    const size_t pending = TransferEngine::kStepInput * 2 + 100;
    auto owned = std::make_unique<CollectingSession>();
    CollectingSession* session = owned.get();
    TransferEngine engine;
    engine.Begin(std::move(owned), 0);
    HungUpLine line(pending);
    std::vector<uint8_t> received;
    for (int step = 0; step < 10 && engine.Step(line, step); ++step) received = session->received;
    ASSERT_EQ(received.size(), pending);
    for (size_t i = 0; i < pending; ++i) ASSERT_EQ(received[i], static_cast<uint8_t>(i)) << i;
    EXPECT_FALSE(engine.Active());
}

// A line that takes a kilobyte at once on every write and reports no queue, as a
// pseudo-terminal does; the peer's answer is there to read once 8 KB went out.
class EagerLine : public TransferLine {
public:
    size_t Read(std::span<uint8_t> buffer) override {
        if (written < 8192 || answered) return 0;
        answered = true;
        buffer[0] = 'R';
        return 1;
    }
    size_t Write(std::span<const uint8_t> bytes) override {
        size_t n = std::min<size_t>(bytes.size(), 1024);
        written += n;
        return n;
    }
    size_t written = 0;
    bool answered = false;
};

// A session that always has more to send and notes how much had gone out when the
// peer's answer reached it.
class StreamingSession : public ProtocolSession {
public:
    explicit StreamingSession(const EagerLine& line) : m_line(line) {}
    void Start(Millis) override {}
    void Receive(std::span<const uint8_t>, Millis) override {
        if (heardAt == 0) heardAt = m_line.written;
    }
    void Poll(Millis) override {
        while (Out().Size() < 4096) Out().Buffer().insert(Out().Buffer().end(), 1024, 'x');
    }
    void Abort() override { Finish(false); }
    Millis NextDeadline() const override { return kNoDeadline; }
    size_t heardAt = 0;

private:
    const EagerLine& m_line;
};

// What the peer says while a line takes all it is given (a resend request) reaches
// the session within a write or two, not after a whole step of writes.
TEST(TransferEngine, AnAnswerIsReadWhileALineTakesEverything) {
    EagerLine line;
    auto owned = std::make_unique<StreamingSession>(line);
    StreamingSession* session = owned.get();
    TransferEngine engine;
    engine.Begin(std::move(owned), 0);
    for (int step = 0; step < 20 && session->heardAt == 0; ++step) engine.Step(line, step);
    ASSERT_TRUE(line.answered);
    EXPECT_GE(session->heardAt, 8192u);
    EXPECT_LE(session->heardAt, 8192u + 2048u);
}

// A session whose last bytes wait for a line that takes nothing for a while.
class EndedSession : public ProtocolSession {
public:
    void Start(Millis) override {
        Out().Buffer().assign({'O', 'O'});
        Finish(true);
    }
    void Receive(std::span<const uint8_t>, Millis) override {}
    void Poll(Millis) override {}
    void Abort() override {}
    Millis NextDeadline() const override { return kNoDeadline; }
};

class BusyLine : public TransferLine {
public:
    size_t Read(std::span<uint8_t> buffer) override {
        read += std::min(buffer.size(), std::string_view("\r\nDone. ").size());
        return std::min(buffer.size(), std::string_view("\r\nDone. ").size());
    }
    size_t Write(std::span<const uint8_t> bytes) override {
        return busySteps-- > 0 ? 0 : bytes.size();
    }
    int busySteps = 3;
    size_t read = 0;
};

// The board's next prompt, sent the moment its transfer program ends, is the
// terminal's: a session that is over leaves it on the line while its last bytes go.
TEST(TransferEngine, WhatArrivesAfterTheSessionEndedStaysForTheTerminal) {
    BusyLine line;
    TransferEngine engine;
    engine.Begin(std::make_unique<EndedSession>(), 0);
    int steps = 0;
    while (engine.Step(line, steps) && steps < 20) ++steps;
    EXPECT_LT(steps, 20);
    EXPECT_EQ(line.read, 0u);
}

}  // namespace
}  // namespace ov::transfer
