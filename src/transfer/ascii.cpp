/*
 * Sends a text file as raw bytes and stores incoming raw bytes as a file, with no framing or
 * acknowledgement. The sender is driven by Poll, which tops up the output queue from 128-byte
 * blocks. The receiver is driven by Receive, and its Poll only checks the quiet deadline. Start
 * comes first on both, since it opens the file. Once a file is open, each side ends through its
 * own End, where m_open makes sure it is closed and reported a single time.
 */
#include "transfer/ascii.h"

#include <algorithm>
#include <cstring>

#include "transfer/received_name.h"

namespace ov::transfer::ascii {

AsciiSender::AsciiSender(SendSource& source, TransferObserver& observer, std::string path,
                         SendOptions options)
    : m_source(source), m_observer(observer), m_path(std::move(path)), m_options(options) {}

void AsciiSender::Start(Millis) {
    FileFacts facts;
    std::string name;
    if (!m_source.Open(m_path, facts, name)) {
        m_observer.StatusMessage("Open file fail");
        // End is bypassed: no file was opened, so there is nothing to close or report.
        Finish(false);
        return;
    }
    m_open = true;
    m_file.name = name;
    m_file.size = facts.size;
    m_file.mtime = facts.mtime;
    m_observer.StepLabel("Data");
    m_observer.FileStarted(m_file);
}

void AsciiSender::Poll(Millis now) {
    if (Finished()) return;
    if (m_resume != kNoDeadline) {
        if (now < m_resume) return;
        m_resume = kNoDeadline;
    }
    auto& out = m_out.Buffer();
    while (m_out.Size() < m_options.lowWater) {
        // Both are 0 at first, so the first pass reads a block. A file of exactly 128 bytes leaves
        // m_last false; the next read gives 0 bytes, hence an empty last block, and the loop comes
        // back here to end.
        if (m_next == m_blockSize) {
            if (m_last) {
                End(FileOutcome::kComplete);
                return;
            }
            std::memset(m_block, 0, sizeof m_block);
            long n = m_source.Read(m_block);
            if (n < 0) {
                m_observer.StatusMessage("Read fail");
                End(FileOutcome::kFailed);
                return;
            }
            m_read += static_cast<uint64_t>(n);
            // With eof at index 40, m_blockSize becomes 40 and m_last true, so the rest is not
            // sent. A short read ends the file the same way.
            auto* end = std::find(m_block, m_block + n, m_options.eof);
            m_blockSize = static_cast<size_t>(end - m_block);
            m_next = 0;
            m_last = m_blockSize < sizeof m_block;
            m_observer.Progress(m_read, m_read);
            continue;
        }
        uint8_t byte = m_block[m_next++];
        out.push_back(byte);
        if (byte == '\r' && m_options.lfAfterCr) out.push_back('\n');
        bool lineEnd =
            byte == '\r' || (byte == '\n' && !(m_next >= 2 && m_block[m_next - 2] == '\r'));
        if (lineEnd && m_options.lineDelay > 0) {
            // Returns even when the queue has room; sending goes on from m_next at the first Poll
            // at or after this time.
            m_resume = now + m_options.lineDelay;
            return;
        }
    }
}

void AsciiSender::End(FileOutcome outcome) {
    if (m_open) {
        m_source.Close();
        m_open = false;
        m_file.position = m_read;
        m_observer.FileEnded(m_file, outcome);
    }
    m_resume = kNoDeadline;
    Finish(outcome == FileOutcome::kComplete);
}

void AsciiSender::Abort() {
    if (Finished()) return;
    m_out.Discard();
    End(FileOutcome::kFailed);
}

AsciiReceiver::AsciiReceiver(ReceiveStore& store, TransferObserver& observer,
                             ReceiveOptions options)
    : m_store(store), m_observer(observer), m_options(std::move(options)) {}

void AsciiReceiver::Start(Millis now) {
    // A file in place is kept: the text goes under a free name beside it.
    m_file.name = FreeName(m_store, ReceivedName(m_store, m_options.name));
    if (m_file.name.empty() || !m_store.Open(m_file.name, 0)) {
        m_observer.StatusMessage("Open file fail");
        Finish(false);
        return;
    }
    m_open = true;
    m_observer.StepLabel("Data");
    m_observer.FileStarted(m_file);
    m_deadline = now + m_options.quiet;
}

void AsciiReceiver::Receive(std::span<const uint8_t> bytes, Millis now) {
    if (Finished()) return;
    auto end = std::find(bytes.begin(), bytes.end(), m_options.eof);
    auto kept = bytes.first(static_cast<size_t>(end - bytes.begin()));
    if (!kept.empty() && !m_store.Write(kept)) {
        m_observer.StatusMessage("Write fail");
        End(false);
        return;
    }
    m_file.position += kept.size();
    m_observer.Progress(m_file.position, m_file.position);
    if (end != bytes.end()) {
        End(true);
        return;
    }
    // Data at 5000 with a quiet time of 10000 ends the receive at 15000 if nothing follows.
    m_deadline = now + m_options.quiet;
}

void AsciiReceiver::Poll(Millis now) {
    if (!Finished() && now >= m_deadline) End(true);
}

void AsciiReceiver::End(bool complete) {
    if (m_open) {
        // Close must stay first in the condition so that it runs for failed receives too. Its
        // failure turns a complete receive into a failed one, as a store that buffers may notice a
        // write error only here.
        if (!m_store.Close(complete, 0) && complete) {
            m_observer.StatusMessage("Write fail");
            complete = false;
        }
        m_open = false;
        m_file.size = m_file.position;
        m_observer.FileEnded(m_file, complete ? FileOutcome::kComplete : FileOutcome::kFailed);
    }
    m_deadline = kNoDeadline;
    Finish(complete);
}

// The connection ending (or Cancel) ends an ASCII receive with what has arrived.
void AsciiReceiver::Abort() { End(true); }

}  // namespace ov::transfer::ascii
