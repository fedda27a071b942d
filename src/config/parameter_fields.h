#pragma once
// Named fields of the parameter record (offset, width). The full table with kinds and
// defaults lives in parameter_layout.cpp, which checks these names against each other
// (inside the record, no overlaps) at compile time.

#include "config/parameter_record.h"

namespace ov::config {

// A run of equal entries: entry i is the field {offset + i * stride, width}.
struct FieldArray {
    uint32_t offset;
    uint32_t width;
    uint32_t count;
    uint32_t stride;

    constexpr Field operator[](uint32_t i) const { return {offset + i * stride, width}; }
    constexpr uint32_t End() const { return offset + (count - 1) * stride + width; }
};

}  // namespace ov::config

namespace ov::config::fld {

// --- Header and file names ------------------------------------------------------------
inline constexpr Field kLeadingReserved{0, 4};
inline constexpr Field kHeaderWordA{4, 4};
inline constexpr Field kRecordSize{8, 4};  // what the file claims; the load ignores it
inline constexpr Field kHeaderWordC{12, 4};
inline constexpr Field kHeaderWordD{16, 4};
inline constexpr Field kVersionStamp{20, 4};
inline constexpr Field kSelfReference{24, 4};
inline constexpr Field kLogFileName{28, 12};
inline constexpr Field kSpareFileHandle{41, 2};
inline constexpr Field kPhoneDirectoryFile{43, 128};
inline constexpr Field kCaptureFileName{171, 13};
inline constexpr Field kCaptureHandle{184, 2};
inline constexpr Field kRecorderFile{186, 128};

// --- Run-time flags and host mode -----------------------------------------------------
inline constexpr Field kModemStateWord{327, 2};
inline constexpr Field kPendingAutoEngageAction{329, 4};  // reference slot
inline constexpr Field kPendingAutoLoginReply{333, 4};    // reference slot
inline constexpr Field kRingSeen{339, 1};
inline constexpr Field kHostState{340, 1};
inline constexpr Field kHostEchoMask{341, 1};
inline constexpr Field kHostLocalKey{342, 2};
inline constexpr Field kHostLocalSession{344, 2};
inline constexpr Field kHostAnswering{346, 2};
inline constexpr Field kHostFileListPending{348, 2};
inline constexpr Field kHostWelcomeFile{350, 13};
inline constexpr Field kHostMainMenuFile{363, 13};
inline constexpr Field kHostAboutFile{376, 13};
inline constexpr Field kHostLogoffFile{389, 13};
inline constexpr Field kAllowNewCallers{402, 2};
inline constexpr Field kMinutesPerCall{404, 2};
inline constexpr Field kHostReservedWord{406, 2};
inline constexpr Field kAllowPageBeeps{408, 2};

// --- Port settings --------------------------------------------------------------------
inline constexpr Field kPortNumber{410, 2};  // 0 = COM1 .. 3 = COM4, -1 = never chosen
inline constexpr Field kBaudIndex{412, 1};
inline constexpr Field kParity{413, 1};
inline constexpr Field kStopBits{414, 1};
inline constexpr Field kDataBits{415, 1};
inline constexpr Field kLockBaud{416, 1};
inline constexpr Field kCarrierDetect{417, 1};
inline constexpr Field kParityCheck{418, 1};
inline constexpr Field kReceiveQueueSize{419, 2};
inline constexpr Field kTransmitQueueSize{421, 2};
inline constexpr Field kPortReservedByte{423, 1};
inline constexpr Field kRtsCts{424, 1};
inline constexpr Field kDsrDtr{425, 1};
inline constexpr Field kXonXoff{426, 1};
inline constexpr Field kXonChar{427, 1};
inline constexpr Field kXoffChar{428, 1};

// --- Session flags --------------------------------------------------------------------
inline constexpr Field kHostInitSelect{451, 1};
inline constexpr Field kHostAtStartup{454, 1};
inline constexpr Field kScriptRecording{455, 1};
inline constexpr Field kEmsiReplyAllowed{458, 1};
inline constexpr Field kAutoLoginReplyPending{459, 1};
inline constexpr Field kAutoLoginArmed{460, 1};
inline constexpr Field kAutoLoginNameSent{461, 1};
inline constexpr Field kAutoLoginPasswordSent{462, 1};
inline constexpr Field kTransferProtocol{464, 1};
inline constexpr Field kAutoEngagePending{465, 1};
inline constexpr Field kAutoDownload{466, 1};
inline constexpr Field kResumeValue{467, 1};
inline constexpr Field kRenameValue{468, 1};
// Where a mouse selection goes: 0 the line, 1 the strings list, 2 neither.
inline constexpr Field kSelectionTarget{470, 1};
inline constexpr Field kAsciiSendEndChar{471, 1};
inline constexpr Field kLfAfterCr{474, 2};
inline constexpr Field kFirstRun{478, 2};
inline constexpr Field kOutboundMailState{542, 14};  // seven words
inline constexpr Field kReservedByteBeforeDialWait{580, 1};
inline constexpr Field kDialWait{581, 1};

// --- Modem strings --------------------------------------------------------------------
inline constexpr Field kLiveModemProfile{602, 1360};  // name + sixteen command strings
inline constexpr Field kModemName{602, 80};
inline constexpr Field kModemSetup{682, 80};
inline constexpr Field kModemInit1{762, 80};
inline constexpr Field kModemInit2{842, 80};
inline constexpr Field kModemInit3{922, 80};
inline constexpr Field kModemDialPrefix{1002, 80};
inline constexpr Field kModemDialSuffix{1082, 80};
inline constexpr Field kModemAnswer{1162, 80};
inline constexpr Field kModemHangup{1242, 80};
inline constexpr Field kModemOffhook{1322, 80};
inline constexpr Field kModemAbort{1402, 80};
inline constexpr Field kModemReset{1482, 80};
inline constexpr Field kModemEcho{1562, 80};
inline constexpr Field kModemHostInit1{1642, 80};
inline constexpr Field kModemHostInit2{1722, 80};
inline constexpr Field kModemHostInit3{1802, 80};
inline constexpr Field kModemTerminator{1882, 80};
// The fifteen editable command strings, Setup (682) .. Host Init 3 (1802).
inline constexpr FieldArray kModemCommands{682, 80, 15, 80};
inline constexpr Field kResponseOk{1962, 40};
inline constexpr Field kResponseRing{2002, 40};
inline constexpr Field kResponseNoCarrier{2042, 40};
inline constexpr Field kResponseError{2082, 40};
inline constexpr Field kResponseNoDialTone{2122, 40};
inline constexpr Field kResponseBusy{2162, 40};
inline constexpr Field kResponseNoAnswer{2202, 40};
inline constexpr Field kResponseVoice{2242, 40};
inline constexpr Field kResponseConnect1{2282, 40};
inline constexpr Field kResponseConnect2{2322, 40};
inline constexpr Field kResponseFcon{2362, 40};
inline constexpr FieldArray kModemResponses{1962, 40, 11, 40};
inline constexpr FieldArray kDialModifiers{2562, 40, 5, 40};
inline constexpr FieldArray kPortModemProfiles{37649, 1360, 4, 1360};  // COM1..COM4

// --- Automation tables ----------------------------------------------------------------
inline constexpr FieldArray kAutoEngageTriggers{3012, 20, 10, 20};
inline constexpr FieldArray kAutoEngageActions{3212, 128, 10, 128};
inline constexpr FieldArray kAutoLoginPrompts{4492, 20, 16, 20};
inline constexpr FieldArray kAutoLoginReplies{4812, 128, 16, 128};

// --- Identity, variable and protocol texts --------------------------------------------
inline constexpr Field kEntryPassword{6860, 36};
inline constexpr Field kEntryAlias{6896, 36};
inline constexpr Field kEntryId{6932, 36};
inline constexpr Field kEntryCaptureFile{6968, 36};
inline constexpr Field kEntryText5{7004, 36};
inline constexpr Field kCurrentTimeText{7040, 20};
inline constexpr Field kOnlineTimeText{7060, 20};
inline constexpr Field kCurrentDateText{7080, 20};
inline constexpr Field kMonthDayText{7100, 20};
inline constexpr Field kUserName{7120, 36};
inline constexpr Field kUserAlias{7156, 36};
inline constexpr Field kUserLocation{7192, 36};
inline constexpr Field kDataPhone{7228, 36};
inline constexpr Field kVoicePhone{7264, 36};
inline constexpr Field kUserPassword{7300, 36};
// User name, alias, location, data phone, voice phone, password (the IEMSI dialog).
inline constexpr FieldArray kUserTexts{7120, 36, 6, 36};
inline constexpr Field kIemsiTerminal{7372, 36};
inline constexpr Field kIemsiProtocol{7408, 36};
inline constexpr Field kIemsiCapability{7444, 36};
inline constexpr Field kIemsiRequests{7480, 36};
inline constexpr Field kIemsiSoftware{7516, 36};
inline constexpr Field kSysOpName{7588, 72};
inline constexpr Field kSystemName{7660, 72};
inline constexpr Field kMailAddress{7732, 72};
inline constexpr Field kMailAka1{7804, 72};
inline constexpr Field kMailAka2{7876, 72};
inline constexpr Field kMailLocation{7948, 72};
inline constexpr Field kMailPhone{8020, 72};
inline constexpr Field kMailFlags{8092, 72};
inline constexpr Field kMailBaud{8164, 72};
// The mail-node table: ten entries of 216 bytes, each beginning with four texts (the
// node's address, its name, its phone number or "host:port", its session password).
inline constexpr uint32_t kMailNodeEntries = 10;
inline constexpr FieldArray kMailNodeAddresses{33617, 36, kMailNodeEntries, 216};
inline constexpr FieldArray kMailNodeNames{33653, 36, kMailNodeEntries, 216};
inline constexpr FieldArray kMailNodePhones{33689, 36, kMailNodeEntries, 216};
inline constexpr FieldArray kMailNodePasswords{33725, 36, kMailNodeEntries, 216};
inline constexpr Field kOutboundNodeAddress = kMailNodeAddresses[0];
inline constexpr Field kOutboundSystemName = kMailNodeNames[0];
inline constexpr Field kOutboundPhone = kMailNodePhones[0];
inline constexpr Field kOutboundText4 = kMailNodePasswords[0];

// --- Directories and file names (folder fields end with '/') --------------------------
inline constexpr Field kBaseDirectory{8308, 128};
inline constexpr Field kPhoneFolder{8436, 128};
inline constexpr Field kCaptureDirectory{8564, 128};
inline constexpr Field kScriptFolder{8692, 128};
inline constexpr Field kScreensDirectory{8820, 128};
inline constexpr Field kKeyTableFolder{8948, 128};
inline constexpr Field kDownloadFolder{9076, 128};
inline constexpr Field kUploadFolder{9204, 128};
inline constexpr Field kWorkFolder{9332, 128};
inline constexpr Field kSpareFolder1{9460, 128};
inline constexpr Field kSpareFolder2{9588, 128};
inline constexpr Field kSpareFolder3{9716, 128};
inline constexpr Field kMailFolder{9844, 128};
inline constexpr Field kCaptureFolder = kCaptureDirectory;
inline constexpr Field kScreensFolder = kScreensDirectory;
// The eight work folders, PHONE/ .. TEMP/, that MakeWorkDirectories creates.
inline constexpr FieldArray kWorkFolders{8436, 128, 8, 128};
inline constexpr FieldArray kDroppedFiles{9972, 128, 15, 128};
inline constexpr FieldArray kStringsList{11892, 128, 15, 128};
inline constexpr Field kReceiveFileName{13812, 128};
inline constexpr Field kPickerStartDirectory{13940, 128};
inline constexpr Field kSendFileName{14068, 128};
inline constexpr Field kPickerFileTitle{14196, 128};
// Eight further file work texts 14324 .. 15347 of the transfer, snapshot, lister and
// mail code; entry 1 (14452) is the snapshot name, entry 3 (14708) the lister's folder.
inline constexpr FieldArray kFileWorkTexts{14324, 128, 8, 128};
inline constexpr Field kFileListerFolder = kFileWorkTexts[3];
inline constexpr Field kSnapshotName = kFileWorkTexts[1];  // the snapshot file (14452)
inline constexpr Field kLineEditResult{15348, 128};
inline constexpr Field kExpandedScriptArgument{15476, 256};
inline constexpr Field kScriptArgument{15732, 256};
inline constexpr Field kRunningMacroText{15988, 256};

// --- External programs ----------------------------------------------------------------
inline constexpr FieldArray kExternalPrograms{16244, 128, 13, 128};
inline constexpr Field kEditorProgram = kExternalPrograms[0];
inline constexpr Field kSpellerProgram = kExternalPrograms[1];
inline constexpr Field kFileViewerProgram = kExternalPrograms[2];
inline constexpr Field kQwkArcProgram = kExternalPrograms[4];
inline constexpr Field kQwkUnarcProgram = kExternalPrograms[5];
inline constexpr Field kExternalReaderProgram = kExternalPrograms[6];
inline constexpr Field kZipProgram = kExternalPrograms[7];
inline constexpr Field kUnzipProgram = kExternalPrograms[8];
inline constexpr Field kArjProgram = kExternalPrograms[9];
inline constexpr Field kUnarjProgram = kExternalPrograms[10];
inline constexpr Field kArcProgram = kExternalPrograms[11];
inline constexpr Field kUnarcProgram = kExternalPrograms[12];

// --- User-defined functions: 36-byte title + 128-byte script, 164 bytes an entry ------
inline constexpr FieldArray kUserFunctionTitles{18164, 36, 10, 164};
inline constexpr FieldArray kUserFunctionScripts{18200, 128, 10, 164};

// --- Display, keyboard and interpreter ------------------------------------------------
// Colours are four bytes: red, green, blue, 0. The spare colours are kept and have
// defaults, but nothing paints with them.
inline constexpr Field kColourTable{19804, 70};
inline constexpr Field kColourButtons{19804, 4};
inline constexpr Field kColourButtonText{19808, 4};
inline constexpr Field kColourMenus{19812, 4};
inline constexpr Field kColourEdit{19816, 4};
inline constexpr Field kSpareColour1{19820, 4};
inline constexpr Field kColourListText{19824, 4};
inline constexpr Field kColourListBackground{19828, 4};
inline constexpr Field kColourHighlightText{19840, 4};
inline constexpr Field kSpareColour2{19844, 4};
inline constexpr Field kSpareColour3{19848, 4};
inline constexpr Field kSpareColour4{19852, 4};
inline constexpr Field kSpareColour5{19856, 4};
inline constexpr Field kSpareColour6{19860, 4};
inline constexpr Field kSpareColour7{19866, 4};
inline constexpr Field kSpareColour8{19870, 4};
inline constexpr Field kTerminalBackgroundIndex{19874, 2};
inline constexpr Field kTerminalForegroundIndex{19876, 2};
inline constexpr Field kButtonStyle{19878, 2};
// Window objects: run-time handles the main window makes (stored as zero); the spare
// ones are never made.
inline constexpr Field kButtonFaceBrush{19880, 2};
inline constexpr Field kDialogBrush{19882, 2};
inline constexpr Field kEditBrush{19884, 2};
inline constexpr Field kSpareWindowObject1{19886, 2};
inline constexpr Field kListTextBrush{19888, 2};
inline constexpr Field kListBrush{19890, 2};
inline constexpr Field kHighlightBrush{19892, 2};
inline constexpr Field kSpareWindowObject2{19894, 2};
inline constexpr Field kButtonFont{19896, 2};
inline constexpr Field kSpareWindowObject3{19898, 2};
inline constexpr Field kFurtherFont{19900, 2};
inline constexpr Field kDirectoryListFont{19902, 2};
inline constexpr Field kSpareWindowObject4{19904, 2};
inline constexpr Field kSpareWindowObject5{19906, 2};
inline constexpr Field kDialogFieldFont{19908, 2};
// Font metrics that go with those objects.
inline constexpr Field kDirectoryListCharWidth{19910, 2};
inline constexpr Field kDirectoryListLineHeight{19912, 2};
inline constexpr Field kButtonFontCharWidth{19914, 2};
inline constexpr Field kButtonFontHeight{19916, 2};
inline constexpr Field kSpareWindowMetric1{19918, 2};
inline constexpr Field kSpareWindowMetric2{19920, 2};
inline constexpr Field kDialogFieldCharWidth{19922, 2};
inline constexpr Field kDialogFieldHeight{19924, 2};
inline constexpr Field kTopPanelHeight{19926, 2};
inline constexpr Field kBottomPanelHeight{19928, 2};
inline constexpr Field kSavedSizeType{19930, 2};
inline constexpr Field kSavedClientSize{19932, 4};  // width word, height word
inline constexpr Field kTerminalFontObject{19936, 2};
inline constexpr Field kCellWidth{19938, 2};
inline constexpr Field kCellHeight{19940, 2};
inline constexpr Field kInstanceHandle{19942, 2};
// Font description: height, width, escapement, orientation, weight (words); italic,
// underline, strike-out, character set, output, clip, quality, pitch and family
// (bytes); a 32-byte face name.
inline constexpr Field kTerminalFont{19944, 50};
inline constexpr Field kTerminalFontHeight{19944, 2};
inline constexpr Field kTerminalFontWidth{19946, 2};
inline constexpr Field kTerminalFontWeight{19952, 2};
inline constexpr Field kTerminalFontCharSet{19957, 1};
inline constexpr Field kTerminalFontPitchFamily{19961, 1};
inline constexpr Field kTerminalFontFace{19962, 32};
inline constexpr FieldArray kFKeyMacros{20218, 128, 12, 128};
inline constexpr FieldArray kAltFKeyMacros{21754, 128, 12, 128};
inline constexpr FieldArray kCtrlFKeyMacros{23290, 128, 12, 128};
inline constexpr FieldArray kShiftFKeyMacros{24826, 128, 12, 128};
inline constexpr Field kKeyTableReference{27642, 8};
// The loaded key table's entry count and name length lie inside the reference slot
// (so a load starts them at zero); the name follows it.
inline constexpr Field kKeyTableEntryCount{27646, 2};
inline constexpr Field kKeyTableNameLength{27648, 1};
inline constexpr Field kKeyTableName{27649, 20};
// Script command table: a 42-byte name field then a 4-byte handler reference.
inline constexpr FieldArray kScriptCommandNames{27729, 42, 26, 46};
inline constexpr FieldArray kScriptCommandHandlers{27771, 4, 26, 46};
inline constexpr Field kTrailingVersionStamp{45501, 2};

}  // namespace ov::config::fld
