#include "host/message_base.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace ov::host {

namespace {

using platform::DosAccess;
using platform::DosFile;
using HeaderImage = std::array<uint8_t, kMessageHeaderSize>;
using IndexImage = std::array<uint8_t, kIndexEntrySize>;

constexpr std::string_view kDeletedSubject = "* DELETED *";

// An existing file is opened with its contents kept; creation is tried only when that open fails.
DosFile OpenOrCreate(const std::string& path) {
    DosFile file = DosFile::Open(path, DosAccess::ReadWrite);
    if (!file.IsOpen()) file = DosFile::Create(path);
    return file;
}

// Works on a DosFile for one header at a known offset and on a BlockReader for the pack's run
// through the file. A header cut short by the end of the file counts as none.
template <typename Source>
bool ReadHeader(Source& file, HeaderImage& image) {
    return ReadFully(file, image) == static_cast<long>(kMessageHeaderSize);
}

}  // namespace

std::optional<long> AppendMessage(const HostFiles& files, MessageHeader header,
                                  std::string_view body) {
    std::string text =
        PrintableText(body.substr(0, std::min(body.size(), kMessageBodyLimit)), true);
    header.length = static_cast<uint16_t>(text.size());
    std::vector<uint8_t> bytes(kMessageHeaderSize + text.size());
    EncodeMessageHeader(header,
                        std::span<uint8_t, kMessageHeaderSize>(bytes.data(), kMessageHeaderSize));
    std::copy(text.begin(), text.end(), bytes.begin() + kMessageHeaderSize);

    platform::FileLock lock;
    if (!files.Lock(kMessages, lock)) return std::nullopt;
    DosFile messages = OpenOrCreate(files.PathOf(kMessages));
    DosFile index = OpenOrCreate(files.PathOf(kMessageIndex));
    if (!messages.IsOpen() || !index.IsOpen()) return std::nullopt;
    long at = AppendChecked(messages, bytes);
    if (at < 0) return std::nullopt;
    IndexImage entry{};
    EncodeIndexEntry(static_cast<int32_t>(at), entry);
    // A partial entry would put every later one off its place; the first message of a
    // new file starts a new index.
    long size = index.Size();
    long keep = at == 0 ? 0 : size - size % static_cast<long>(kIndexEntrySize);
    if (size < 0 || (keep != size && ::ftruncate(index.Handle(), keep) != 0)) {
        if (::ftruncate(messages.Handle(), at) != 0) return std::nullopt;
        return std::nullopt;
    }
    if (AppendChecked(index, entry) < 0) {
        // Without its index entry the message could be neither read nor deleted.
        if (::ftruncate(messages.Handle(), at) != 0) return std::nullopt;
        return std::nullopt;
    }
    return at;
}

std::vector<int32_t> ReadMessageIndex(const HostFiles& files) {
    std::vector<int32_t> out;
    DosFile file = DosFile::Open(files.PathOf(kMessageIndex), DosAccess::Read);
    if (!file.IsOpen()) return out;
    IndexImage entry{};
    BlockReader entries(file);
    while (ReadFully(entries, entry) == static_cast<long>(entry.size()))
        out.push_back(DecodeIndexEntry(entry));
    return out;
}

std::optional<StoredMessage> ReadMessage(const HostFiles& files, long offset) {
    DosFile file = DosFile::Open(files.PathOf(kMessages), DosAccess::Read);
    HeaderImage image{};
    // A seek beyond the end may succeed, so the whole-header read is what proves that something is
    // stored there.
    if (offset < 0 || !file.IsOpen() || file.Seek(offset) != offset || !ReadHeader(file, image))
        return std::nullopt;
    StoredMessage m;
    m.offset = offset;
    m.header = DecodeMessageHeader(image);
    m.body.resize(m.header.length);
    long n = ReadFully(file, {reinterpret_cast<uint8_t*>(m.body.data()), m.body.size()});
    // A short read trims the body and a read error (negative count) empties it. The header keeps
    // the stored length, so use body.size() for the text at hand.
    m.body.resize(static_cast<size_t>(std::max(n, 0L)));
    return m;
}

bool MarkMessageDeleted(const HostFiles& files, long offset, const HeaderImage* listed) {
    platform::FileLock lock;
    if (!files.Lock(kMessages, lock)) return false;
    std::vector<int32_t> index = ReadMessageIndex(files);
    if (offset < 0 || std::find(index.begin(), index.end(), offset) == index.end()) return false;
    DosFile file = DosFile::Open(files.PathOf(kMessages), DosAccess::ReadWrite);
    HeaderImage image{};
    if (!file.IsOpen() || file.Seek(offset) != offset || !ReadHeader(file, image)) return false;
    if (listed != nullptr && image != *listed) return false;
    MessageHeader header = DecodeMessageHeader(image);
    header.flags = kMessageDeleted;
    header.subject = std::string(kDeletedSubject);
    EncodeMessageHeader(header, image);
    return file.Seek(offset) == offset &&
           file.Write(image.data(), static_cast<int>(image.size())) ==
               static_cast<int>(image.size());
}

bool PackMessages(const HostFiles& files) {
    // The index is rewritten with the messages, under their lock.
    platform::FileLock lock;
    if (!files.Lock(kMessages, lock)) return false;
    std::string messagesPath = files.PathOf(kMessages);
    std::string indexPath = files.PathOf(kMessageIndex);
    std::vector<uint8_t> newIndex;
    bool haveMessages = ::access(messagesPath.c_str(), F_OK) == 0;
    if (haveMessages) {
        auto copy = [&](BlockReader& in, PackWriter& out) {
            HeaderImage image{};
            std::vector<uint8_t> body;
            while (ReadHeader(in, image)) {
                MessageHeader header = DecodeMessageHeader(image);
                body.resize(header.length);
                if (ReadFully(in, body) != static_cast<long>(body.size())) break;
                if (header.Deleted()) continue;
                IndexImage entry{};
                EncodeIndexEntry(static_cast<int32_t>(out.Position()), entry);
                newIndex.insert(newIndex.end(), entry.begin(), entry.end());
                if (!out.Write(image) || !out.Write(body)) return false;
            }
            return true;
        };
        ReplaceResult r =
            ReplaceThroughTemp(messagesPath, files.PathOf(kMessageTemp), messagesPath, copy);
        if (r == ReplaceResult::Failed) return false;
    }
    // The index follows the messages; should its replacement fail, the next pack
    // rebuilds it from the packed messages.
    auto writeIndex = [&](BlockReader&, PackWriter& out) { return out.Write(newIndex); };
    return ReplaceThroughTemp(indexPath, files.PathOf(kMessageIndexTemp), indexPath, writeIndex,
                              true) == ReplaceResult::Replaced;
}

}  // namespace ov::host
