#pragma once
// What a user does to the windows, as the end-to-end tests do it: mouse
// clicks on buttons and list rows, and waiting while the window goes on
// handling its events (timer ticks included).

#include <QColor>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QListWidget;
class QWidget;

namespace kv::ui {
class Form1;
}

namespace kv::test {

// A left click in the middle of the button.
void Click(QAbstractButton* button);
// A left click on a row of a list, scrolled into view first.
void ClickRow(QListWidget* list, int row);
// The index of the first row that reads text; -1 when none does.
int RowOf(const QListWidget* list, const std::string& text);
std::vector<std::string> Rows(const QListWidget* list);

// The four connection lists of the main window row by row: name,
// identifier, remote, path. A list shorter than the remote address list shows "?" there.
using Listing = std::vector<std::vector<std::string>>;
Listing Listed(const ui::Form1& form);
// path, as the path list shows it, without the origin mark its row may
// carry. The mark of a program comes from the image worker whenever it is
// ready, before or after the first check that lists the program: tests about
// anything else compare the path alone.
std::string WithoutOriginMark(std::string path);

// Runs the event loop until done() holds or timeoutMs have passed; done()
// is checked between rounds of events. True when it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// The back colour of a control as the verdict painted it.
QColor Colour(const QWidget* control);
// The colour a 0x00BBGGRR design value stands for.
QColor Design(uint32_t value);

}  // namespace kv::test
