#pragma once
// The outbound directory on this system, as a mail session's outbox: a node's files
// are found case-insensitively, the node is locked with its ".bsy" file (made with
// O_EXCL; a node already locked is left alone), mail packets are sent under unique
// ".pkt" names (renamed without replacing anything), and after the session each sent
// file is dealt with as its kind says:
//
//   packet (.?ut)      deleted once sent; an unsent one gets its name back
//   request (.req)     deleted once sent
//   flow file (.?lo)   each sent line marked "~" and its file kept, emptied ("#") or
//                      deleted ("^"); the flow file goes when every line is done
//
// Lines naming a missing file are marked done without sending.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "emsi/mail_session.h"
#include "emsi/outbound.h"

namespace ov::emsi {

struct OutboundSetup {
    std::string directory;  // the outbound directory ("/home/ov/OUTBOUND")
    uint32_t ourZone = 0;   // mail of this zone has no zone extension
    bool holdToo = false;   // hold flavours too (the node called us)
    std::tm date{};         // today, for the packet names
};

class OutboundDirectory final : public MailOutbox {
public:
    OutboundDirectory(OutboundSetup setup, std::vector<FidoAddress> nodes);
    ~OutboundDirectory() override;

    std::vector<std::string> Prepare() override;
    void FileEnded(std::size_t index, bool sent) override;
    void Finish() override;

    // Nodes skipped because another session held their lock.
    const std::vector<FidoAddress>& BusyNodes() const { return m_busy; }

private:
    struct Item {
        OutboundKind kind = OutboundKind::Flow;
        std::string path{};      // what is sent
        std::string original{};  // a packet's outbound name
        std::string flowFile{};  // a flow entry's flow file
        std::size_t lineStart = 0;
        FlowAction action = FlowAction::Keep;
        bool sent = false;
    };
    void PrepareNode(const FidoAddress& node);
    void AddPacket(const std::string& folder, const std::string& name);
    void AddFlow(const std::string& folder, const std::string& name);
    void MarkLine(const std::string& flowFile, std::size_t lineStart);

    OutboundSetup m_setup;
    std::vector<FidoAddress> m_nodes;
    std::vector<Item> m_items;
    std::vector<std::string> m_locks;
    std::vector<std::string> m_flowFiles;
    std::vector<FidoAddress> m_busy;
    bool m_finished = false;
};

// True when another session holds the node's ".bsy" lock in the outbound directory.
bool NodeBusy(const std::string& directory, uint32_t ourZone, const FidoAddress& node);

// Renames from to to unless to exists (renameat2 RENAME_NOREPLACE). False when to
// exists or the rename failed.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace ov::emsi
