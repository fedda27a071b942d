#pragma once
// Opening and closing a QWK packet: unpacking it into the work directory, and at the
// end packing the replies into the reply packet and storing replies and last-read
// positions back into the packet. Failures the user must see go to the platform's
// message boxes.

#include <string>

#include "qwk/qwk_reader.h"

namespace ov::qwk {

struct QwkSettings {
    std::string workDirectory;    // host path of the reader's own work directory
    std::string uploadDirectory;  // where BBSID.REP is written
    std::string unarcTemplate;    // see qwk_files.h
    std::string arcTemplate;
    std::string userName;  // the From of replies
};

// The settings of the parameter record: the work directory is "QWK" inside its
// temporary directory, so emptying it never touches the other temporary files.
QwkSettings SettingsFromRecord();

struct QwkSession {
    QwkSettings settings;
    QwkReader reader;
    std::string packetPath;  // the packet loaded last
    bool loaded = false;
};

// Empties the work directory, unpacks packet into it and reads CONTROL.DAT and
// LASTREAD.NDX. When a closing sequence of the packet before did not complete, it is
// run again first, so replies are never deleted unstored. Returns true when loaded.
bool LoadPacket(QwkSession& session, const std::string& packet);

// The closing sequence after the last-read table was written: asks whether to export
// the replies into the reply packet (merging a reply packet that is still there), stores
// reply file, reply index and LASTREAD.NDX into the packet, and empties the work
// directory only when every archiver step succeeded. Returns true when emptied.
bool ExportReplies(QwkSession& session);

// SaveLastRead of the current area, LASTREAD.NDX written, then ExportReplies.
bool ClosePacket(QwkSession& session);

// The reply packet path: upload directory + BBSID + ".REP".
std::string ReplyPacketPath(const QwkSession& session);

}  // namespace ov::qwk
