#pragma once
// The main window. It owns its controls, each under its design name (the
// widget's object name); behaviour reaches the window only through what it
// shows (the methods below) and what the user did (the signals).

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Verdict.h"
#include "core/VerificationPass.h"
#include "ui/ElidedLabel.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kv::ui {

// The texts each connection list shows, row by row.
struct ConnectionTexts {
  QStringList names;
  QStringList ids;
  QStringList endpoints;
  QStringList paths;
};

// The texts of rows; a plain function of them, callable on any thread.
ConnectionTexts ConnectionTextsOf(const std::vector<core::ListedConnection>& rows);

class WebBrowser;
struct ControlLayout;

// The narrow view (the process list alone) and the wide view, in twips.
inline constexpr int kNarrowWidthTwips = 2440;
inline constexpr int kWideWidthTwips = 10820;

// The four connection lists, one row per connection: the program (List1),
// its process identifier (List2, hidden), the remote endpoint (List3) and the
// program's path (List4).
enum class ConnectionColumn { Program, ProcessId, Remote, Path };

class Form1 : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // Width of the window in twips (2440 narrow, 10820 wide), border included.
  // The twips last set are read back exactly while the window keeps the
  // width they produced; the height stays the designed client height.
  int WidthTwips() const;
  void SetWidthTwips(int twips);
  // The narrow view with ">" on the width toggle; the wide view with "<" and
  // the instructions in the message line. Any width but the narrow one
  // counts as wide: the window manager may have resized the window.
  void ShowNarrowView();
  void ShowWideView();
  bool ShowsNarrowView() const;
  // Keeps the window above all others. Before the window is first shown this
  // only marks it, and it is mapped on top from its first frame; once shown,
  // the window system has it hidden and made again. Nothing happens when it
  // is on top already.
  void MakeTopmost();
  // The client-area width, in twips, of a window widthTwips wide.
  static int ClientWidthTwips(int widthTwips);

  // Replaces a verdict while the connections cannot be checked: the lists are
  // covered by text that says why, and the whole text is its tool-tip. It
  // stays until ClearNoData.
  void ShowNoData(const QString& text);
  void ClearNoData();
  // The text shown, empty when none.
  QString NoDataText() const;
  // Writes on the black panel that stands in for the browser while offline
  // why the program cannot tell whether it is online (white, wrapped, the
  // whole text as its tool-tip).
  void ShowOfflineReason(const QString& text);
  // Online: the embedded browser shows address in the panel's place (a build
  // without the web engine keeps the panel). Offline: the panel alone.
  void ShowBrowserPage(const QString& address);
  void ShowOfflinePanel();

  // The verdict colours on the twelve controls that carry them.
  void PaintVerdict(core::Verdict verdict);
  // Empties the verdict's text field (Label4) unless it is empty already.
  void ClearVerdictText();
  // The highest alert count since start or the last reset (Label16).
  void ShowAlertPeak(int peak);
  // The file number of the capture being read (Text3).
  void ShowFileNumber(int number);

  // Watch mode: running shows "II" and starts the one-second tick (Timer1),
  // stopped shows "ON" and stops it. Whether it runs is the monitor's to
  // know, never read back from the button.
  void SetWatchRunning(bool running);

  // The message line under the lists (Label14): its text, and whether it is
  // drawn bold (kept across texts until changed); the tool-tip of the
  // program list, which repeats a remote name's result.
  void ShowMessage(const QString& text);
  void SetMessageBold(bool bold);
  void ShowInstructions();
  void SetProgramListToolTip(const QString& text);
  // The remote computer's name as last found (Label444).
  void ShowRemoteName(const QString& name);

  // The running log (Text1): replaced whole, or lines added at its end.
  void SetLogText(const QString& text);
  void AppendLogText(const QString& text);

  // Shows the suspicious program names in the hidden List10.
  void SetSuspiciousNames(const std::vector<std::string>& names);

  // The connection lists. AddConnections appends a pass's rows, one row in
  // each list; AddProcessRow lists a process looked up alone (its name and
  // path). What a row shows is kept by the monitor's model, never read back
  // from the lists.
  //
  // Thousands of rows take longer to put in a list than a click may wait, so
  // the lists are brought to what they were given a slice of rows at a time:
  // the first slice at once (a few hundred rows are all there is, most of
  // the time), the others in later turns of the event loop, each slice in
  // all four lists, so that between slices the lists agree row for row up
  // to where the slice ended, and a click between them is handled. A row
  // selected while the lists are being filled shows at once what it will
  // show once they are. What the lists are given next builds on what they
  // were given before, filled or not: ShowConnections replaces it and the
  // fill goes on from there; ClearConnections ends it and empties the lists
  // at once.
  void ClearConnections();
  void AddConnections(const std::vector<core::ListedConnection>& rows);
  // The same with the rows' texts made beforehand (ConnectionTextsOf).
  void AddConnections(ConnectionTexts texts);
  // The lists show exactly rows, with no row selected, as ClearConnections
  // then AddConnections would leave them; rows that stay the same are left
  // alone, so a watch tick that lists what the last one did costs little.
  void ShowConnections(const std::vector<core::ListedConnection>& rows);
  // The same with the rows' texts made beforehand (ConnectionTextsOf), which
  // may be done on another thread: a large list's texts take longer to make
  // than to compare. Gives back the texts the lists were to show before, for
  // the caller to free where it likes: a large list's take a while to free.
  ConnectionTexts ShowConnections(ConnectionTexts texts);
  void AddProcessRow(const QString& name, const QString& path);
  // True while the lists do not show yet all they were given; once they do,
  // ConnectionsShown is raised.
  bool FillingConnections() const;
  // The row a list shows selected (-1 for none); selecting a row the list
  // does not have leaves it with none. Selecting from code raises
  // ConnectionRowChanged only when the row changes, as a click does.
  int CurrentRow(ConnectionColumn column) const;
  void SelectRow(ConnectionColumn column, int row);

 signals:
  void WatchClicked();        // Command5, "ON" / "II"
  void WatchTick();           // Timer1, each second while watching
  void WidthToggleClicked();  // Command10
  void HelpClicked();         // Command6, "?"
  void TraceClicked();        // Command16, "trace"
  void QuitClicked();         // Command2 (wide) and Command8 (narrow)
  void KillClicked();         // Command9 and Command17
  void ProcessInfoClicked();  // Command11 and Command14
  void LocationClicked();     // Command13 and Command15
  void RemoteNameClicked();   // Command18, "target"
  // A list of programs, remote endpoints or paths now shows another row
  // (never raised for none), by a click or from code.
  void RowChanged(kv::ui::ConnectionColumn column, int row);
  // A click on the program list's row already selected: no row changed.
  void SelectedProgramClicked();
  // The connection lists show all they were given (raised once a fill
  // ends, also when it took a single slice).
  void ConnectionsShown();
  // "Look up its SHA-256 on the web", the path list's context menu.
  void HashLookUpClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend std::vector<ControlLayout> Form1Controls(Form1& f);
  QListWidget* ListOf(ConnectionColumn column) const;
  void ConnectSignals();

  // A connection list with what it shows and what it is to show.
  struct ListFill {
    QListWidget* list;
    QStringList* shown;
    const QStringList* wanted;
  };
  std::array<ListFill, 4> ListFills();
  // Fills the lists a slice further, and again from the event loop until
  // they show all of wanted_.
  void ContinueFill();
  // One slice; true when the lists show all of wanted_.
  bool FillSlice();
  // Row row of each list shows what it is to show, ahead of the fill.
  void ShowRowNow(int row);
  // Whether the list of column is to show row (a row past the end of what it
  // is to show is on its way out while the lists are filled).
  bool Wanted(ConnectionColumn column, int row) const;

  int widthTwips_ = 0;
  int widthPixels_ = -1;
  QLabel* noData_ = nullptr;
  // What the connection lists show, row by row, at every moment.
  ConnectionTexts shown_;
  // What they are to show once filled: rows [0, filled_) of every list show
  // it already; a row past them shows what it showed before, until the fill
  // comes to it.
  ConnectionTexts wanted_;
  qsizetype filled_ = 0;
  QTimer* fillTimer_ = nullptr;  // the next slice, from the event loop
  // The program list's row when the mouse went down on it: a click that did
  // not change the row raises no row change, only the click.
  int rowAtPress_ = -1;

  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command13 = nullptr;
  QPushButton* Command14 = nullptr;
  QPushButton* Command15 = nullptr;
  QPushButton* Command16 = nullptr;
  QPushButton* Command17 = nullptr;
  QPushButton* Command18 = nullptr;
  QListWidget* List1 = nullptr;
  QListWidget* List2 = nullptr;
  QListWidget* List3 = nullptr;
  QListWidget* List4 = nullptr;
  QListWidget* List10 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label13 = nullptr;
  ElidedLabel* Label14 = nullptr;  // instruction text, or the remote computer's name
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label18 = nullptr;
  QLabel* Label20 = nullptr;
  QLabel* Label444 = nullptr;
  QLabel* Picture1 = nullptr;
  QPlainTextEdit* Text1 = nullptr;  // multi-line running log
  QLineEdit* Text2 = nullptr;
  QLineEdit* Text3 = nullptr;
  WebBrowser* WebBrowser1 = nullptr;
};

// The design text of Label14, put back whenever watch mode toggles or the
// window widens.
extern const char* const kInstructionText;

}  // namespace kv::ui
