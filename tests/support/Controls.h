#pragma once
// The controls the tests, benchmarks and the screenshot tool reach by name
// (ui::FindControl), one constant for each: what it is to the user, and the
// object name the window's layout table gives it. Three windows reuse some
// names for different controls, so the forensic and the help window's
// constants say which window they belong to. Code outside kv::test takes
// them in with `using namespace kv::test::controls;`.

namespace kv::test {
inline namespace controls {

// The main window.
inline constexpr const char* kProgramList = "List1";            // programs with a connection
inline constexpr const char* kProcessIdList = "List2";          // their process ids (hidden)
inline constexpr const char* kRemoteList = "List3";             // remote address and port
inline constexpr const char* kPathList = "List4";               // the programs' paths
inline constexpr const char* kSuspiciousList = "List10";        // the suspicious names (hidden)
inline constexpr const char* kWatchButton = "Command5";         // "ON" / "II"
inline constexpr const char* kWidthButton = "Command10";        // ">" / "<": narrow or wide view
inline constexpr const char* kHelpButton = "Command6";          // "?"
inline constexpr const char* kTraceButton = "Command16";        // "trace": the forensic window
inline constexpr const char* kHiddenTraceButton = "Command12";  // "+++", hidden above the window
inline constexpr const char* kAlertResetButton = "Command7";    // hidden in the test result frame
inline constexpr const char* kQuitButton = "Command2";          // "Quit", wide view
inline constexpr const char* kNarrowQuitButton = "Command8";    // "Quit", narrow view
inline constexpr const char* kKillButton = "Command9";          // "kill", wide view
inline constexpr const char* kNarrowKillButton = "Command17";   // "kill", narrow view
inline constexpr const char* kProcessInfoButton = "Command11";  // "infos process", wide view
inline constexpr const char* kNarrowProcessInfoButton = "Command14";  // "p", narrow view
inline constexpr const char* kLocationButton = "Command15";           // "localise", wide view
inline constexpr const char* kNarrowLocationButton = "Command13";     // "L", narrow view
inline constexpr const char* kTargetButton = "Command18";  // "target": names the remote computer
inline constexpr const char* kProcessLookUpButton = "Command1";  // "afficher process" (hidden)
inline constexpr const char* kVerifyButton = "Command3";    // "Vérification manuelle" (hidden)
inline constexpr const char* kSnapshotButton = "Command4";  // "netstat" (hidden)
inline constexpr const char* kWatchTimer = "Timer1";        // the watch's one-second tick
inline constexpr const char* kMessageLine = "Label14";     // instructions or a remote name's result
inline constexpr const char* kMessageFrame = "Frame1";     // the frame around the message line
inline constexpr const char* kRemoteName = "Label444";     // the remote computer's name (hidden)
inline constexpr const char* kVerdictBlock = "Label4";     // the verdict's block (hidden)
inline constexpr const char* kTestResultFrame = "Frame3";  // "Test result" (hidden)
inline constexpr const char* kAlertsCaption = "Label7";    // "Alerts:" (hidden)
inline constexpr const char* kAlertPeak = "Label16";       // the highest alert count (hidden)
inline constexpr const char* kVerdictFrame = "Frame4";     // the grey frame in the verdict colour
inline constexpr const char* kLocaliseLink = "Label20";    // "localise", in the grey frame
inline constexpr const char* kHiddenLocaliseLink = "Label6";   // "localise", in the message frame
inline constexpr const char* kProgramCaption = "Label15";      // over the program list
inline constexpr const char* kRemoteCaption = "Label17";       // over the remote address list
inline constexpr const char* kPathCaption = "Label18";         // over the path list
inline constexpr const char* kDiskLocationCaption = "Label5";  // under the message frame
inline constexpr const char* kVersionLabel = "Label13";        // "Kelvaro" and the version
inline constexpr const char* kSlogan = "Text2";                // "LET US MAKE SAFE INTERNET*"
inline constexpr const char* kLogo = "Picture1";               // the logo
inline constexpr const char* kOfflinePanel = "Label2";         // the black panel while offline
inline constexpr const char* kBrowser = "WebBrowser1";         // the home page while online
inline constexpr const char* kRunningLog = "Text1";            // the capture lines read (hidden)
inline constexpr const char* kFileNumber = "Text3";            // the capture's file number (hidden)

// The forensic window.
inline constexpr const char* kForensicStartButton = "Command3";  // "start": the route trace
inline constexpr const char* kForensicSaveButton = "Command4";   // "save  Log"
inline constexpr const char* kForensicQuitButton = "Command2";   // "Quit"
inline constexpr const char* kTraceList = "List1";               // the trace's rows
inline constexpr const char* kTargetAddress = "TextIP";      // the remote address traced (hidden)
inline constexpr const char* kTargetName = "Label6";         // "=> " and the remote computer's name
inline constexpr const char* kForensicNameBlock = "Label4";  // black block under "Name of ..."
inline constexpr const char* kForensicLogo = "Picture1";     // the logo

// The help window.
inline constexpr const char* kHelpTextBox = "Text1";        // the help text
inline constexpr const char* kShowEndCheck = "Check1";      // "Afficher le bas du texte"
inline constexpr const char* kHelpQuitButton = "Command2";  // "Quit"
inline constexpr const char* kAddTextButton = "Command1";   // "Ajoute du texte" (hidden)
inline constexpr const char* kHelpLogo = "imgLogo";         // the logo, stretched

// The history window (Ctrl+H); its controls are named for what they do.
inline constexpr const char* kHistoryShortcut = "HistoryShortcut";  // Ctrl+H, on the main window
inline constexpr const char* kHistoryFilter = "FilterBox";          // the text filter
inline constexpr const char* kHistoryFrom = "FromTime";             // the period's start (UTC)
inline constexpr const char* kHistoryTo = "ToTime";                 // its end
inline constexpr const char* kHistoryList = "HistoryList";       // one line per program and remote
inline constexpr const char* kHistoryProblem = "ProblemLabel";   // why there is no list
inline constexpr const char* kHistoryStatus = "StatusLabel";     // how many lines
inline constexpr const char* kHistoryMoreButton = "MoreButton";  // "more": the next page
inline constexpr const char* kHistoryCsvButton = "CsvButton";    // "CSV"
inline constexpr const char* kHistoryJsonButton = "JsonLinesButton";  // "JSON lines"
inline constexpr const char* kHistoryQuitButton = "QuitButton";       // "Quit"

}  // namespace controls
}  // namespace kv::test
