/*
 * Describes the parameter record as one constant table and finds the row for a byte. Field
 * constants supply offsets and widths; the Row helpers add a name, a kind and a default, whose
 * texts sit in constant arrays that the rows only point to. Checks run by the compiler then walk
 * the finished table, so an overlap, a row outside the record or an oversized default stops the
 * build. At run time the table is read-only: ParameterLayout hands it out whole and FindLayoutRow
 * maps an offset back to its row.
 */
#include "config/parameter_layout.h"

#include <array>

namespace ov::config {

namespace {

using K = FieldKind;
using SV = std::string_view;

// A plain field is a run of one entry whose stride equals its width, so End() and the modulo in
// FindLayoutRow need no special case for it. A call without a default lands here too and leaves
// number 0 and texts empty, for Text rows as well as numeric ones.
constexpr LayoutRow Row(Field f, SV name, K kind, int32_t number = 0) {
    return {f.offset, f.width, 1, f.width, name, kind, number, {}, false};
}
// The span does not own its texts, so the array passed in must have static storage, as the
// constants below do.
constexpr LayoutRow Row(Field f, SV name, K kind, std::span<const SV> texts) {
    return {f.offset, f.width, 1, f.width, name, kind, 0, texts, false};
}
// Count and stride come from the field array, so entries may lie further apart than they are wide.
// With width 20 and stride 30, entry 2 starts 60 bytes after entry 0, and the 10 bytes behind each
// entry are free for another row.
constexpr LayoutRow Rows(FieldArray a, SV name, K kind, std::span<const SV> texts = {}) {
    return {a.offset, a.width, a.count, a.stride, name, kind, 0, texts, false};
}
// The flag, not the kind, marks membership of the colour group: the terminal colour indexes and
// the button style are Word rows and still belong to it. For a Colour row, 0x00007F means red 0,
// green 0, blue 127.
constexpr LayoutRow ColourRow(Field f, SV name, int32_t number, K kind = K::Colour) {
    return {f.offset, f.width, 1, f.width, name, kind, number, {}, true};
}

// Default texts. An array of one is a plain field's default; longer arrays give the
// defaults of entries 0, 1, 2, ... of a run.
template <size_t N>
using Texts = std::array<SV, N>;

constexpr Texts<1> kLogName{"ORV.LOG"};
constexpr Texts<1> kPhoneFileName{"ORV.PHO"};
constexpr Texts<1> kCaptureName{"ORV.CAP"};
constexpr Texts<1> kWelcome{"LOGO.MNU"};
constexpr Texts<1> kMainMenu{"MAIN.MNU"};
constexpr Texts<1> kAbout{"ABOUT.MNU"};

constexpr Texts<1> kModemNameDefault{"Generic 14.4 V.32, V.42"};
constexpr Texts<1> kSetup{"+++ATH0^M~AT&C1&D2&K3"};
constexpr Texts<1> kInit1{"+++ATH0^M~ATZ^M~AT&C1&D2Q0&K3"};
constexpr Texts<1> kDialPrefix{"ATDT"};
constexpr Texts<1> kAnswer{"ATA"};
constexpr Texts<1> kHangup{"+++ATH0"};
constexpr Texts<1> kOffhook{"+++ATH1"};
constexpr Texts<1> kCr{"^M"};
constexpr Texts<1> kReset{"ATZ"};
constexpr Texts<1> kHostInit1{"+++ATZ^M~~ATQW2&C1&D2&K3"};
// A text's position is its entry number in the record, so "CONNECT" is entry 8. Inserting a
// response in the middle would renumber the ones after it.
constexpr Texts<11> kResponses{"OK",           "RING",    "NO CARRIER", "ERROR",
                               "NO DIAL TONE", "BUSY",    "NO ANSWER",  "VOICE",
                               "CONNECT",      "CARRIER", "FCON"};
constexpr Texts<1> kDialModifier1{"1-602-"};

// The literal is split after \x18 because a hex escape swallows every hex digit that follows, and
// B00 would become part of it. None of these texts holds a zero byte, so SV can measure them
// itself; the terminal font default below does, and therefore states its length, 10 + 8 + 11 = 29.
constexpr Texts<3> kEngageTriggers{SV("\x18"
                                      "B00"),
                                   SV("HS*\x02"), SV("MPt \x16\x08")};
// Action i goes with trigger i: trigger 1, which begins with HS, runs HSLINK.EXE. Keep both arrays
// in the same order.
constexpr Texts<3> kEngageActions{"<RecvZmo>", "<RunProg>HSLINK.EXE", "<RunProg>MPT.EXE"};
// Lines up with kLoginReplies by index: entry 2, "Host Name:", is answered with CIS, and entry 11,
// "User ID:", with [PHO_ID] and then [PHO_PWD]. Add, move or drop entries in both arrays together,
// or a prompt gets its neighbour's reply, possibly a password where a name was asked for.
constexpr Texts<16> kLoginPrompts{"is your name:", "FIRST name:", "Host Name:",
                                  "first name ?",  "last name?",  "LAST name:",
                                  "First Name :",  "Last name:",  "",
                                  "Password:",     "Password?",   "User ID:",
                                  "Password",      "PASSWORD",    "**EMSI_IRQ8",
                                  "**EMSI_REQA77E"};
constexpr Texts<16> kLoginReplies{"<SendStr>[USER_NAME]^M~Y^M",
                                  "<SendStr>[USER_NAME]^MY^M",
                                  "<SendStr>CIS^M",
                                  "<SendStr>[USER_NAME]^MY^M",
                                  "<SendStr>[USER_NAME]^M~^M",
                                  "<SendStr>[USER_NAME]^M~^M",
                                  "<SendStr>[USER_NAME]^M",
                                  "<SendStr>[USER_NAME]^M",
                                  "",
                                  "<SendStr>[PHO_PWD]^M",
                                  "<SendStr>[PHO_PWD]^M",
                                  "<SendStr>[PHO_ID]^M <Delay>3 <SendStr>[PHO_PWD]^M",
                                  "<SendStr>[PHO_PWD]^M",
                                  "<SendStr>[PHO_PWD]^M",
                                  "<SendEmsiICI>",
                                  "<SendEmsiCLI>"};

// The user password's default is a placeholder the user replaces; it is only the
// default of its field, nothing compares against it.
constexpr Texts<1> kPasswordPlaceholder{"changeme"};
constexpr Texts<1> kIemsiTerminalText{"ANSI,24,80,0"};
constexpr Texts<1> kIemsiProtocolText{"Zap,ZMO"};
constexpr Texts<1> kIemsiCapabilityText{"CHT,TAB,ASCII8"};
constexpr Texts<1> kIemsiSoftwareText{"Orvane for Windows"};
constexpr Texts<1> kSystemNameDefault{"Orvane Host"};
// 0:0/0 is the conventional "not configured" node: it cannot collide with a real one.
constexpr Texts<1> kNodeAddressDefault{"0:0/0"};
constexpr Texts<1> kOutboundPhoneDefault{"-Unpublished-"};

// The trailing slash belongs to the value, because a file name is joined on directly: the phone
// file row turns this folder and ORV.PHO into PHONE/ORV.PHO under the base directory.
constexpr Texts<1> kPhoneDir{"PHONE/"};
constexpr Texts<1> kCaptureDir{"CAPTURE/"};
constexpr Texts<1> kScriptsDir{"SCRIPTS/"};
constexpr Texts<1> kScreensDir{"SCREENS/"};
constexpr Texts<1> kVideoKeyDir{"VIDEOKEY/"};
// Also the default of spare folders 2 and 3, so a change here moves three defaults.
constexpr Texts<1> kDownloadsDir{"DNLDS/"};
// Mail waiting to go out; never a folder that received files land in.
constexpr Texts<1> kOutboundDir{"OUTBOUND/"};
constexpr Texts<1> kUploadsDir{"UPLDS/"};
constexpr Texts<1> kTempDir{"TEMP/"};
constexpr Texts<1> kBaseItself{""};

// Order matters, since the position is the entry number in the record. From entry 7 on, archivers
// stand in pairs, packing before unpacking: PKZIP.EXE is 7 and PKUNZIP.EXE 8, ARJ.EXE is 9 and
// "ARJ.EXE e" 10.
constexpr Texts<13> kPrograms{
    "EDITOR.EXE", "SS.EXE",      "LIST.COM", "",          "PKZIP.EXE", "PKUNZIP.EXE", "",
    "PKZIP.EXE",  "PKUNZIP.EXE", "ARJ.EXE",  "ARJ.EXE e", "PKARC.EXE", "PKXARC.EXE"};
// Title i labels script i of kFunctionScripts: entry 4 is the GIF viewer and runs VIEWGIF.EXE,
// entry 9 is the editor in both arrays.
constexpr Texts<10> kFunctionTitles{"Capture CIS WISDK Forum",
                                    "Capture CIS IBMCOM Forum",
                                    "Log Off CIS",
                                    "",
                                    "Run external GIF viewer",
                                    "Run external Chess Game",
                                    "",
                                    "",
                                    "",
                                    "Supplied Editor"};
constexpr Texts<10> kFunctionScripts{
    "<SendStr>go WINSDK^M <OpenCapture>WSDK[MODA] <Delay>10 <SendStr>Read New^M",
    "<SendStr>go IBMCOM^M <OpenCapture>ICOM[MODA] <Delay>10 <SendStr>Read New^M",
    "<SendStr>OFF^M  <Delay>5 <SendStr>OFF^M <Delay>5 <SendStr>OFF^M <MdmHup>",
    "",
    "<RunProg> VIEWGIF.EXE",
    "<RunProg> CHESS.EXE",
    "",
    "",
    "",
    "<RunProg> EDITOR.EXE"};
// Ten texts for a row named F1..F12 are allowed: DefaultsFit rejects only more texts than entries,
// and an entry without a text starts empty.
constexpr Texts<10> kFKeys{"<SendStr>[USER_NAME]^M", "<SendStr>[PHO_PWD]^M",
                           "<SendStr>[PHO_ALIAS]^M", "<SendStr>[PHO_ID]^M",
                           "<SendStr>[LOCATION]^M",  "",
                           "<SendAscii>%PF",         "<SendZmo>%PF",
                           "<RunProg>%PF",           "<RunProg>LIST.COM"};
constexpr Texts<5> kAltFKeys{"<SendStr>", "<SendStr>", "<SendStr>", "<SendStr>", "<SendStr>^M"};

// The terminal font: the PC's 8 x 16 VGA face at 16 pixels. Height, width,
// escapement, orientation, weight 400 as words; italic, underline, strike-out 0;
// OEM character set 255; output, clip, quality 0; fixed pitch, modern family 0x31;
// then the face name.
constexpr Texts<1> kTerminalFontDefault{
    SV("\x10\x00\x08\x00\x00\x00\x00\x00\x90\x01"
       "\x00\x00\x00\xff\x00\x00\x00\x31"
       "Px IBM VGA8",
       29)};

namespace f = fld;

// A new row may claim only bytes that no other row has. Run-time values get rows as well, because
// their kind is what tells load and save to treat them differently from settings. A Word of -1, as
// for the port number, is stored as FF FF and comes back as -1 from Word() but as 65535 from
// UWord(). The record size row takes its number from kRecordSize and follows that constant,
// whereas 1955 is written out in two rows, a Long near the front and a Word at the end, so
// changing one leaves the other as it was.
constexpr LayoutRow kRows[] = {
    // Header and file names
    Row(f::kLeadingReserved, "reserved", K::Long, 0),
    Row(f::kHeaderWordA, "header word A", K::Long, 1),
    Row(f::kRecordSize, "record size", K::Long, static_cast<int32_t>(kRecordSize)),
    Row(f::kHeaderWordC, "header word C", K::Long, -1),
    Row(f::kHeaderWordD, "header word D", K::Long, 0),
    Row(f::kVersionStamp, "version stamp", K::Long, 1955),
    Row(f::kSelfReference, "self reference", K::Reference),
    Row(f::kLogFileName, "log file name", K::Text, kLogName),
    Row(f::kSpareFileHandle, "spare file handle", K::Word, -1),
    Row(f::kPhoneDirectoryFile, "phone directory file", K::PhoneFile, kPhoneFileName),
    Row(f::kCaptureFileName, "capture file name", K::Text, kCaptureName),
    Row(f::kCaptureHandle, "capture file handle", K::Word, -1),
    Row(f::kRecorderFile, "recorder file", K::Text),

    // Run-time flags and host mode
    Row(f::kModemStateWord, "modem state word", K::Word, 0),
    Row(f::kPendingAutoEngageAction, "pending auto-engage action", K::Reference),
    Row(f::kPendingAutoLoginReply, "pending auto-login reply", K::Reference),
    Row(f::kRingSeen, "ring seen", K::Runtime),
    Row(f::kHostState, "host state", K::Runtime),
    Row(f::kHostEchoMask, "host echo mask", K::Runtime),
    Row(f::kHostLocalKey, "host local key", K::Runtime),
    Row(f::kHostLocalSession, "host local session", K::Runtime),
    Row(f::kHostAnswering, "host answering", K::Runtime),
    Row(f::kHostFileListPending, "host file list pending", K::Runtime),
    Row(f::kHostWelcomeFile, "host welcome file", K::Text, kWelcome),
    Row(f::kHostMainMenuFile, "host main menu file", K::Text, kMainMenu),
    Row(f::kHostAboutFile, "host about file", K::Text, kAbout),
    Row(f::kHostLogoffFile, "host logoff file", K::Text),
    Row(f::kAllowNewCallers, "allow new callers", K::Word, 1),
    Row(f::kMinutesPerCall, "minutes per call", K::Word, 30),
    Row(f::kHostReservedWord, "reserved word", K::Word, 1200),
    Row(f::kAllowPageBeeps, "allow page beeps", K::Word, 0),

    // Port settings
    Row(f::kPortNumber, "port number", K::Word, -1),
    Row(f::kBaudIndex, "baud index", K::Byte, 7),
    Row(f::kParity, "parity", K::Byte, 0),
    Row(f::kStopBits, "stop bits", K::Byte, 0),
    Row(f::kDataBits, "data bits", K::Byte, 8),
    Row(f::kLockBaud, "lock baud", K::Byte, 1),
    Row(f::kCarrierDetect, "carrier detect option", K::Byte, 1),
    Row(f::kParityCheck, "parity check", K::Byte, 0),
    Row(f::kReceiveQueueSize, "receive queue size", K::Word, 16384),
    Row(f::kTransmitQueueSize, "transmit queue size", K::Word, 1024),
    Row(f::kPortReservedByte, "reserved", K::Byte, 1),
    Row(f::kRtsCts, "RTS/CTS flow", K::Byte, 1),
    Row(f::kDsrDtr, "DSR/DTR flow", K::Byte, 0),
    Row(f::kXonXoff, "XON/XOFF flow", K::Byte, 0),
    Row(f::kXonChar, "XON character", K::Byte, 17),
    Row(f::kXoffChar, "XOFF character", K::Byte, 19),

    // Session flags
    Row(f::kHostInitSelect, "host init select", K::Byte, 0),
    Row(f::kHostAtStartup, "host mode at start-up", K::Byte, 0),
    Row(f::kScriptRecording, "script recording", K::Byte, 0),
    Row(f::kEmsiReplyAllowed, "EMSI reply allowed", K::Byte, 0),
    Row(f::kAutoLoginReplyPending, "auto-login reply pending", K::Byte, 0),
    Row(f::kAutoLoginArmed, "auto-login armed", K::Byte, 0),
    Row(f::kAutoLoginNameSent, "auto-login name sent", K::Byte, 0),
    Row(f::kAutoLoginPasswordSent, "auto-login password sent", K::Byte, 0),
    Row(f::kTransferProtocol, "transfer protocol", K::Byte, 0),
    Row(f::kAutoEngagePending, "auto-engage action pending", K::Byte, 0),
    Row(f::kAutoDownload, "auto-download flag", K::Byte, 0),
    Row(f::kResumeValue, "resume value", K::Byte, 0),
    Row(f::kRenameValue, "rename value", K::Byte, 0),
    Row(f::kSelectionTarget, "selection target", K::Byte, 0),
    Row(f::kAsciiSendEndChar, "ASCII send end character", K::Byte, 26),
    Row(f::kLfAfterCr, "line feed after carriage return", K::Word, 0),
    Row(f::kFirstRun, "first run done", K::Word, 0),
    Row(f::kOutboundMailState, "outbound mail state", K::Bytes),
    Row(f::kReservedByteBeforeDialWait, "reserved", K::Byte, 1),
    Row(f::kDialWait, "dial wait", K::Byte, 60),

    // Modem strings
    Row(f::kModemName, "modem name", K::Text, kModemNameDefault),
    Row(f::kModemSetup, "Setup", K::Text, kSetup),
    Row(f::kModemInit1, "Init 1", K::Text, kInit1),
    Row(f::kModemInit2, "Init 2", K::Text),
    Row(f::kModemInit3, "Init 3", K::Text),
    Row(f::kModemDialPrefix, "Dial Prefix", K::Text, kDialPrefix),
    Row(f::kModemDialSuffix, "Dial Suffix", K::Text),
    Row(f::kModemAnswer, "Answer", K::Text, kAnswer),
    Row(f::kModemHangup, "Hangup", K::Text, kHangup),
    Row(f::kModemOffhook, "Offhook", K::Text, kOffhook),
    Row(f::kModemAbort, "Abort", K::Text, kCr),
    Row(f::kModemReset, "Reset", K::Text, kReset),
    Row(f::kModemEcho, "Echo", K::Text),
    Row(f::kModemHostInit1, "Host Init 1", K::Text, kHostInit1),
    Row(f::kModemHostInit2, "Host Init 2", K::Text),
    Row(f::kModemHostInit3, "Host Init 3", K::Text),
    Row(f::kModemTerminator, "command terminator", K::Text, kCr),
    Rows(f::kModemResponses, "modem responses", K::Text, kResponses),
    Rows(f::kDialModifiers, "dial modifiers", K::Text, kDialModifier1),
    Rows(f::kPortModemProfiles, "port modem profiles", K::ProfileCopy),

    // Automation tables
    Rows(f::kAutoEngageTriggers, "auto-engage triggers", K::Bytes, kEngageTriggers),
    Rows(f::kAutoEngageActions, "auto-engage actions", K::Text, kEngageActions),
    Rows(f::kAutoLoginPrompts, "auto-login prompts", K::Text, kLoginPrompts),
    Rows(f::kAutoLoginReplies, "auto-login replies", K::Text, kLoginReplies),

    // Identity, variable and protocol texts
    Row(f::kEntryPassword, "entry password", K::Text),
    Row(f::kEntryAlias, "entry alias", K::Text),
    Row(f::kEntryId, "entry ID", K::Text),
    Row(f::kEntryCaptureFile, "entry capture file", K::Text),
    Row(f::kEntryText5, "entry text 5", K::Text),
    Row(f::kCurrentTimeText, "current time text", K::Text),
    Row(f::kOnlineTimeText, "on-line time text", K::Text),
    Row(f::kCurrentDateText, "current date text", K::Text),
    Row(f::kMonthDayText, "month-day text", K::Text),
    Row(f::kUserName, "user name", K::Text),
    Row(f::kUserAlias, "user alias", K::Text),
    Row(f::kUserLocation, "user location", K::Text),
    Row(f::kDataPhone, "data phone", K::Text),
    Row(f::kVoicePhone, "voice phone", K::Text),
    Row(f::kUserPassword, "user password", K::Text, kPasswordPlaceholder),
    Row(f::kIemsiTerminal, "IEMSI terminal text", K::Text, kIemsiTerminalText),
    Row(f::kIemsiProtocol, "IEMSI protocol text", K::Text, kIemsiProtocolText),
    Row(f::kIemsiCapability, "IEMSI capability text", K::Text, kIemsiCapabilityText),
    Row(f::kIemsiRequests, "IEMSI requests text", K::Text),
    Row(f::kIemsiSoftware, "IEMSI software name", K::Text, kIemsiSoftwareText),
    Row(f::kSysOpName, "SysOp name", K::Text),
    Row(f::kSystemName, "system name", K::Text, kSystemNameDefault),
    Row(f::kMailAddress, "mail address", K::Text, kNodeAddressDefault),
    Row(f::kMailAka1, "mail AKA 1", K::Text),
    Row(f::kMailAka2, "mail AKA 2", K::Text),
    Row(f::kMailLocation, "mail location", K::Text),
    Row(f::kMailPhone, "mail phone", K::Text),
    Row(f::kMailFlags, "mail flags", K::Text),
    Row(f::kMailBaud, "mail baud", K::Text),
    Row(f::kOutboundNodeAddress, "outbound node address", K::Text, kNodeAddressDefault),
    Row(f::kOutboundSystemName, "outbound system name", K::Text, kSystemNameDefault),
    Row(f::kOutboundPhone, "outbound phone", K::Text, kOutboundPhoneDefault),
    Row(f::kOutboundText4, "outbound text 4", K::Text),

    // Directories and file names. The base directory's default is written by the
    // folder set-up itself (it is the folders' prefix).
    Row(f::kBaseDirectory, "base directory", K::Folder, kBaseItself),
    Row(f::kPhoneFolder, ".PHO Files", K::Folder, kPhoneDir),
    Row(f::kCaptureDirectory, ".CAP Files", K::Folder, kCaptureDir),
    Row(f::kScriptFolder, ".SCR Files", K::Folder, kScriptsDir),
    Row(f::kScreensDirectory, "Screens", K::Folder, kScreensDir),
    Row(f::kKeyTableFolder, "VideoKey", K::Folder, kVideoKeyDir),
    Row(f::kDownloadFolder, "Dnlds", K::Folder, kDownloadsDir),
    Row(f::kUploadFolder, "Uplds", K::Folder, kUploadsDir),
    Row(f::kWorkFolder, "Temp/Work", K::Folder, kTempDir),
    Row(f::kSpareFolder1, "spare folder 1", K::Folder, kBaseItself),
    Row(f::kSpareFolder2, "spare folder 2", K::Folder, kDownloadsDir),
    Row(f::kSpareFolder3, "spare folder 3", K::Folder, kDownloadsDir),
    Row(f::kMailFolder, "mail folder", K::Folder, kOutboundDir),
    Rows(f::kDroppedFiles, "dropped file list", K::Text),
    Rows(f::kStringsList, "strings list", K::Text),
    Row(f::kReceiveFileName, "receive file name", K::Text),
    Row(f::kPickerStartDirectory, "picker start directory", K::Text),
    Row(f::kSendFileName, "send file name", K::Text),
    Row(f::kPickerFileTitle, "picker file title", K::Text),
    Rows(f::kFileWorkTexts, "file work texts", K::Text),
    Row(f::kLineEditResult, "line-edit result", K::Text),
    Row(f::kExpandedScriptArgument, "expanded script argument", K::Text),
    Row(f::kScriptArgument, "script argument", K::Text),
    Row(f::kRunningMacroText, "running macro text", K::Text),

    // External programs and user-defined functions
    Rows(f::kExternalPrograms, "external programs", K::Text, kPrograms),
    Rows(f::kUserFunctionTitles, "user function titles", K::Text, kFunctionTitles),
    Rows(f::kUserFunctionScripts, "user function scripts", K::Text, kFunctionScripts),

    // Display, keyboard and interpreter
    ColourRow(f::kColourButtons, "buttons colour", 0xC0C0C0),
    ColourRow(f::kColourButtonText, "button text colour", 0x000000),
    ColourRow(f::kColourMenus, "menus colour", 0xC0C0C0),
    ColourRow(f::kColourEdit, "edit colour", 0x000000),
    ColourRow(f::kSpareColour1, "spare colour 1", 0xC0C0C0),
    ColourRow(f::kColourListText, "list text colour", 0x00007F),
    ColourRow(f::kColourListBackground, "list background colour", 0xC0C0C0),
    ColourRow(f::kColourHighlightText, "highlight text colour", 0x00007F),
    ColourRow(f::kSpareColour2, "spare colour 2", 0xFF0000),
    ColourRow(f::kSpareColour3, "spare colour 3", 0x00007F),
    ColourRow(f::kSpareColour4, "spare colour 4", 0xC0C0C0),
    ColourRow(f::kSpareColour5, "spare colour 5", 0xFFFFFF),
    ColourRow(f::kSpareColour6, "spare colour 6", 0x0000FF),
    ColourRow(f::kSpareColour7, "spare colour 7", 0xFFFF00),
    ColourRow(f::kSpareColour8, "spare colour 8", 0x00FFFF),
    ColourRow(f::kTerminalBackgroundIndex, "terminal background colour index", 0, K::Word),
    ColourRow(f::kTerminalForegroundIndex, "terminal foreground colour index", 7, K::Word),
    ColourRow(f::kButtonStyle, "button style", 0, K::Word),
    Row(f::kButtonFaceBrush, "button face brush", K::Handle),
    Row(f::kDialogBrush, "dialog brush", K::Handle),
    Row(f::kEditBrush, "edit brush", K::Handle),
    Row(f::kSpareWindowObject1, "spare window object 1", K::Handle),
    Row(f::kListTextBrush, "list text brush", K::Handle),
    Row(f::kListBrush, "list brush", K::Handle),
    Row(f::kHighlightBrush, "highlight brush", K::Handle),
    Row(f::kSpareWindowObject2, "spare window object 2", K::Handle),
    Row(f::kButtonFont, "button font", K::Handle),
    Row(f::kSpareWindowObject3, "spare window object 3", K::Handle),
    Row(f::kFurtherFont, "further font", K::Handle),
    Row(f::kDirectoryListFont, "directory list font", K::Handle),
    Row(f::kSpareWindowObject4, "spare window object 4", K::Handle),
    Row(f::kSpareWindowObject5, "spare window object 5", K::Handle),
    Row(f::kDialogFieldFont, "dialog field font", K::Handle),
    Row(f::kDirectoryListCharWidth, "directory list character width", K::Word, 0),
    Row(f::kDirectoryListLineHeight, "directory list line height", K::Word, 0),
    Row(f::kButtonFontCharWidth, "button font character width", K::Word, 0),
    Row(f::kButtonFontHeight, "button font height", K::Word, 0),
    Row(f::kSpareWindowMetric1, "spare window metric 1", K::Word, 0),
    Row(f::kSpareWindowMetric2, "spare window metric 2", K::Word, 0),
    Row(f::kDialogFieldCharWidth, "dialog field character width", K::Word, 0),
    Row(f::kDialogFieldHeight, "dialog field height", K::Word, 0),
    Row(f::kTopPanelHeight, "top panel height", K::Word, 0),
    Row(f::kBottomPanelHeight, "bottom panel height", K::Word, 0),
    Row(f::kSavedSizeType, "saved size type", K::Word, 0),
    Row(f::kSavedClientSize, "saved client size", K::Long, 0),
    Row(f::kTerminalFontObject, "terminal font object", K::Handle),
    Row(f::kCellWidth, "cell width", K::Word, 0),
    Row(f::kCellHeight, "cell height", K::Word, 0),
    Row(f::kInstanceHandle, "instance handle", K::Handle),
    Row(f::kTerminalFont, "terminal font", K::Bytes, kTerminalFontDefault),
    Rows(f::kFKeyMacros, "F1..F12 macros", K::Text, kFKeys),
    Rows(f::kAltFKeyMacros, "Alt+F1..F12 macros", K::Text, kAltFKeys),
    Rows(f::kCtrlFKeyMacros, "Ctrl+F1..F12 macros", K::Text),
    Rows(f::kShiftFKeyMacros, "Shift+F1..F12 macros", K::Text),
    Row(f::kKeyTableReference, "key table reference", K::Reference),
    Rows(f::kScriptCommandNames, "script command names", K::CommandName),
    Rows(f::kScriptCommandHandlers, "script command handlers", K::Reference),
    Row(f::kTrailingVersionStamp, "trailing version stamp", K::Word, 1955),
};

// --- Compile-time checks of the table ---------------------------------------------------

constexpr bool RowsInsideRecord() {
    // The count test comes first because End() computes count - 1, which wraps for an unsigned
    // zero. A width above zero and no larger than the stride keeps entries of a run apart and
    // rules out a zero stride, by which FindLayoutRow would divide. The limit is kRecordSize, so
    // no row reaches the 128 bytes that are never saved.
    for (const LayoutRow& r : kRows)
        if (r.count == 0 || r.width == 0 || r.width > r.stride || r.End() > kRecordSize)
            return false;
    return true;
}

constexpr bool RowsDisjoint() {
    // One flag per saved byte; the check fails at the first byte claimed twice. Only the width of
    // an entry is marked, not the gap behind it, so two runs may interleave.
    std::array<bool, kRecordSize> used{};
    for (const LayoutRow& r : kRows)
        for (uint32_t i = 0; i < r.count; ++i)
            for (uint32_t b = 0; b < r.width; ++b) {
                // With offset 100, stride 30 and width 20, byte 5 of entry 2 is 100 + 60 + 5 =
                // 165. An index past the array is an error in a constant expression, so a row
                // outside the record fails here as well.
                uint32_t at = r.offset + i * r.stride + b;
                if (used[at]) return false;
                used[at] = true;
            }
    return true;
}

// A text may fill its field exactly, since a full field needs no terminator; with one byte more,
// SetText would cut it without notice. Only the text in the table is measured, which for a Folder
// row is the folder name without the base directory in front.
constexpr bool DefaultsFit() {
    for (const LayoutRow& r : kRows) {
        if (r.texts.size() > r.count) return false;
        for (SV t : r.texts)
            if (t.size() > r.width) return false;
    }
    return true;
}

// True when a single plain row starts at from and ends just before to. Runs of several entries are
// passed over, as they may have gaps inside.
constexpr bool CoversWholeBytes(uint32_t from, uint32_t to) {
    for (const LayoutRow& r : kRows)
        if (r.count == 1 && r.offset == from && r.End() == to) return true;
    return false;
}

static_assert(RowsInsideRecord(), "a layout row leaves the record");
static_assert(RowsDisjoint(), "two layout rows overlap");
static_assert(DefaultsFit(), "a default does not fit its field");
// Pins both ends of the profile block: it starts with the modem name and stops right after the
// terminator. A string added behind the terminator without widening the block would fail here.
static_assert(fld::kLiveModemProfile.offset == fld::kModemName.offset &&
                  fld::kModemTerminator.offset + fld::kModemTerminator.width ==
                      fld::kLiveModemProfile.offset + fld::kLiveModemProfile.width,
              "the live modem profile is the name and sixteen command strings");
// Each port profile is a saved copy of the live one, so both need the same size.
static_assert(fld::kPortModemProfiles.width == fld::kLiveModemProfile.width);
// From here 45503 - 43089 = 2414 bytes remain, the last two being the trailing version stamp.
static_assert(fld::kPortModemProfiles.End() == 43089, "reserved tail starts at 43089");
// Counted in row order from Setup as 0, Host Init 3 is command 14 and the terminator would be 15.
// A command inserted before it in only one of the two views breaks this.
static_assert(fld::kModemCommands[14].offset == fld::kModemHostInit3.offset);
static_assert(fld::kUserFunctionScripts.End() == fld::kColourTable.offset);
// The last name therefore ends at 28921; the 4 added bytes are the size of one handler slot, which
// RebuildScriptCommandTable clears as a Long.
static_assert(fld::kScriptCommandNames.End() + 4 == 28925, "reserved area starts at 28925");
static_assert(fld::kTrailingVersionStamp.offset + 2 == kRecordSize);
// This field and the next have no row under their own names, so the table would not reveal a
// shifted offset; the fixed numbers do.
static_assert(fld::kFileListerFolder.offset == 14708);
static_assert(fld::kSnapshotName.offset == 14452);
// Counted in row order from .PHO Files as 0, Temp/Work is folder 7; the base directory is outside
// that count.
static_assert(fld::kWorkFolders[7].offset == fld::kWorkFolder.offset);
// The font row must end exactly at 19994, so a resized field is noticed even if its 29-byte
// default still fits.
static_assert(CoversWholeBytes(fld::kTerminalFont.offset, 19994));
// A colour slot is 4 bytes, which makes spare colour 8 the last one in the table.
static_assert(fld::kSpareColour8.offset + 4 == fld::kColourTable.offset + fld::kColourTable.width);

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const LayoutRow> ParameterLayout() { return kRows; }

const LayoutRow* FindLayoutRow(uint32_t offset) {
    for (const LayoutRow& r : kRows) {
        // Passing this test also keeps the unsigned subtraction below from wrapping. An offset of
        // 45503 or more fails it for every row, because RowsInsideRecord limits End(), and so
        // yields nullptr.
        if (offset < r.offset || offset >= r.End()) continue;
        // Tells an entry from the gap behind it. In a run at 100 with width 20, stride 30 and 3
        // entries, offset 145 gives 45 % 30 = 15 and lies in entry 1, while 125 gives 25 and lies
        // in a gap. The search then goes on, because another row may own that byte. RowsDisjoint
        // guarantees that the first hit is the only one.
        if ((offset - r.offset) % r.stride < r.width) return &r;
    }
    return nullptr;
}

}  // namespace ov::config
