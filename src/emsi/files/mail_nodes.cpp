/*
 * Reads and writes the mail-node table in the parameter record and turns other record texts into
 * the EMSI and IEMSI data and the session's folders. Node lookups go through FindMailNode, which
 * compares parsed addresses rather than their spelling, and the password checks build on it.
 * Nothing is cached: each call parses the record again, so an edited entry counts from the next
 * call. The two folder functions depend on each other in one direction, inbound being chosen after
 * outbound so that the two differ.
 */
#include "emsi/files/mail_nodes.h"

#include <filesystem>

#include "config/parameter_fields.h"
#include "platform/dos_path.h"

namespace ov::emsi {

namespace {

namespace fld = config::fld;

// which picks the text in the order of kTexts: 0 address, 1 name, 2 phone, 3 password. Neither
// argument is checked here, so callers must keep index within the table.
config::Field NodeText(int index, uint32_t which) {
    static constexpr config::FieldArray kTexts[] = {fld::kMailNodeAddresses, fld::kMailNodeNames,
                                                    fld::kMailNodePhones, fld::kMailNodePasswords};
    return kTexts[which][static_cast<uint32_t>(index)];
}

bool ValidIndex(int index) { return index >= 0 && index < kMailNodeCount; }

// Resolves symbolic links in whatever part of the path exists, so a folder not yet created can
// still be compared. If that fails, the path is only normalised as text.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

// A trailing slash survives lexical normalisation and would make equal folders compare unequal.
// "/mail//" becomes "/mail", while "/" stays as it is.
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

MailNode ReadMailNode(const config::ParameterRecord& prm, int index) {
    if (!ValidIndex(index)) return {};
    return {.address = prm.Text(NodeText(index, 0)),
            .name = prm.Text(NodeText(index, 1)),
            .phone = prm.Text(NodeText(index, 2)),
            .password = prm.Text(NodeText(index, 3))};
}

void WriteMailNode(config::ParameterRecord& prm, int index, const MailNode& node) {
    if (!ValidIndex(index)) return;
    prm.SetText(NodeText(index, 0), node.address);
    prm.SetText(NodeText(index, 1), node.name);
    prm.SetText(NodeText(index, 2), node.phone);
    prm.SetText(NodeText(index, 3), node.password);
}

std::optional<int> FindMailNode(const config::ParameterRecord& prm, const FidoAddress& address) {
    // An entry whose address does not parse yields an empty optional, which never equals an
    // address, so blank entries are passed over.
    for (int i = 0; i < kMailNodeCount; ++i)
        if (ParseFidoAddress(prm.Text(NodeText(i, 0))) == address) return i;
    return std::nullopt;
}

std::vector<int> PollableNodes(const config::ParameterRecord& prm) {
    std::vector<int> out;
    auto ours = ParseFidoAddress(prm.Text(fld::kMailAddress));
    for (int i = 0; i < kMailNodeCount; ++i) {
        MailNode node = ReadMailNode(prm, i);
        auto address = ParseFidoAddress(node.address);
        // When our own address does not parse, ours is empty and no valid entry is excluded here.
        if (!address || address == ours) continue;
        if (node.phone.empty() || node.phone == "-Unpublished-") continue;
        out.push_back(i);
    }
    return out;
}

std::string SessionPasswordFor(const config::ParameterRecord& prm,
                               const std::vector<std::string>& addresses) {
    for (const std::string& text : addresses) {
        auto address = ParseFidoAddress(text);
        if (!address) continue;
        // The first listed address decides, even if its entry has no password; later addresses are
        // not consulted.
        if (auto index = FindMailNode(prm, *address)) return ReadMailNode(prm, *index).password;
    }
    return {};
}

std::vector<FidoAddress> ReleasableAddresses(const config::ParameterRecord& prm,
                                             const EmsiDat& remote) {
    std::vector<FidoAddress> out;
    for (const std::string& text : remote.addresses) {
        auto address = ParseFidoAddress(text);
        if (!address) continue;
        auto index = FindMailNode(prm, *address);
        // An unlisted address gets an empty expectation, which SessionPasswordMatches accepts with
        // any password.
        std::string expected = index ? ReadMailNode(prm, *index).password : std::string();
        if (SessionPasswordMatches(expected, remote.password)) out.push_back(*address);
    }
    return out;
}

bool ListedMailer(const config::ParameterRecord& prm, const EmsiDat& remote) {
    for (const std::string& text : remote.addresses) {
        auto address = ParseFidoAddress(text);
        if (!address) continue;
        auto index = FindMailNode(prm, *address);
        // Unlike in ReleasableAddresses, an unlisted address does not count here: index must be
        // set.
        if (index && SessionPasswordMatches(ReadMailNode(prm, *index).password, remote.password))
            return true;
    }
    return false;
}

OurEmsiData OurEmsiDataFrom(const config::ParameterRecord& prm, const std::string& password) {
    return {.address = prm.Text(fld::kMailAddress),
            .aka1 = prm.Text(fld::kMailAka1),
            .aka2 = prm.Text(fld::kMailAka2),
            .password = password,
            .systemName = prm.Text(fld::kSystemName),
            .location = prm.Text(fld::kMailLocation),
            .sysop = prm.Text(fld::kSysOpName),
            .phone = prm.Text(fld::kMailPhone),
            .baud = prm.Text(fld::kMailBaud),
            .flags = prm.Text(fld::kMailFlags)};
}

// Every member is set from the record, so the defaults in IemsiLoginData never apply; an empty
// record text stays empty.
IemsiLoginData IemsiLoginFrom(const config::ParameterRecord& prm) {
    return {.name = prm.Text(fld::kUserName),
            .alias = prm.Text(fld::kUserAlias),
            .location = prm.Text(fld::kUserLocation),
            .dataPhone = prm.Text(fld::kDataPhone),
            .voicePhone = prm.Text(fld::kVoicePhone),
            .password = prm.Text(fld::kEntryPassword),
            .terminal = prm.Text(fld::kIemsiTerminal),
            .protocols = prm.Text(fld::kIemsiProtocol),
            .capabilities = prm.Text(fld::kIemsiCapability),
            .requests = prm.Text(fld::kIemsiRequests),
            .software = prm.Text(fld::kIemsiSoftware)};
}

uint32_t OurZone(const config::ParameterRecord& prm) {
    auto ours = ParseFidoAddress(prm.Text(fld::kMailAddress));
    return ours ? ours->zone : 0;
}

std::string OutboundFolder(const config::ParameterRecord& prm) {
    std::string mail = WithoutSlash(platform::ResolveDosPath(prm.Text(fld::kMailFolder)));
    for (config::Field landing : {fld::kDownloadFolder, fld::kUploadFolder}) {
        const std::string folder = WithoutSlash(platform::ResolveDosPath(prm.Text(landing)));
        // With mail "/ov/in/" and downloads "/ov/in", both reduce to the same path and the
        // fallback is taken.
        if (mail.empty() || (!folder.empty() && Canonical(mail) == Canonical(folder)))
            return platform::ProgramDirectory() + "/OUTBOUND";
    }
    return mail;
}

std::string InboundFolder(const config::ParameterRecord& prm) {
    std::string downloads = WithoutSlash(platform::ResolveDosPath(prm.Text(fld::kDownloadFolder)));
    // OutboundFolder already avoids the download folder, so the two can be equal only when
    // downloads is itself the fallback OUTBOUND directory.
    if (downloads.empty() || Canonical(downloads) == Canonical(OutboundFolder(prm)))
        return platform::ProgramDirectory() + "/INBOUND";
    return downloads;
}

}  // namespace ov::emsi
