#pragma once
// The mail settings of the parameter record as the mail session uses them: the
// mail-node table (ten entries of 216 bytes; each starts with the node's address, its
// name, its phone number and its session password, 36 bytes each), our EMSI data, and
// the session's folders. The mail setup dialog edits the same entries through these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "emsi/emsi_handshake.h"
#include "emsi/outbound.h"

namespace ov::emsi {

inline constexpr int kMailNodeCount = static_cast<int>(config::fld::kMailNodeEntries);

struct MailNode {
    std::string address{};
    std::string name{};
    std::string phone{};
    std::string password{};  // the session password; empty for none
};

// Entry index (0..9) of the table; other indexes give an empty entry / do nothing.
MailNode ReadMailNode(const config::ParameterRecord& prm, int index);
void WriteMailNode(config::ParameterRecord& prm, int index, const MailNode& node);

// The first entry whose address is this node (zone and point included), if any.
std::optional<int> FindMailNode(const config::ParameterRecord& prm, const FidoAddress& address);

// The entries a poll calls, in table order: a valid address other than our own mail
// address, and a phone number ("-Unpublished-" is none).
std::vector<int> PollableNodes(const config::ParameterRecord& prm);

// The session password a caller presenting these addresses must give: the entry of
// its first address that the table knows; empty when none is known.
std::string SessionPasswordFor(const config::ParameterRecord& prm,
                               const std::vector<std::string>& addresses);

// The addresses of a remote whose mail may go to it: each presented address that
// parses and whose table entry has no password or one that matches the presented one.
std::vector<FidoAddress> ReleasableAddresses(const config::ParameterRecord& prm,
                                             const EmsiDat& remote);

// True when the remote presented an address the table lists and the password its
// entry holds (none when the entry holds none): a node the system operator knows.
bool ListedMailer(const config::ParameterRecord& prm, const EmsiDat& remote);

// Our EMSI data from the record (mail address, AKAs, system, location...); password
// is the one to present (a node's session password when calling it).
OurEmsiData OurEmsiDataFrom(const config::ParameterRecord& prm, const std::string& password = {});

// What our EMSI_ICI tells a BBS: the user's IEMSI texts and options from the record,
// and the password of the phone entry in use, or none. The IEMSI dialog's own password
// is never sent: it would go to every BBS that asks.
IemsiLoginData IemsiLoginFrom(const config::ParameterRecord& prm);

// Our zone: that of the mail address, 0 when it does not parse.
uint32_t OurZone(const config::ParameterRecord& prm);

// The outbound directory: the record's mail folder, unless that is empty or a folder
// received files land in (the download or upload folder): then OUTBOUND in the
// program directory. Received files must never become outbound mail.
std::string OutboundFolder(const config::ParameterRecord& prm);
// Where received mail goes: the download folder, as for any ZMODEM receive; INBOUND in
// the program directory when that is empty or is the outbound directory itself.
std::string InboundFolder(const config::ParameterRecord& prm);

}  // namespace ov::emsi
