#pragma once
// Tool-tips that show a text from outside the program (a process name, a
// path, a host name, an error text) as it is. A tool-tip has no text format
// of its own: Qt draws it as markup whenever the text looks like markup, so a
// host name "<b>x</b>" would show bold, and a path could hide what follows
// it. Every tool-tip that may hold such a text is set through this.

#include <QString>

namespace kv::ui {

// text as a tool-tip that shows it character for character, its spaces and
// line breaks kept. A text Qt would not take for markup comes back as it is,
// so designed texts stay exactly as they were; an empty text stays empty (no
// tool-tip).
QString PlainToolTip(const QString& text);

}  // namespace kv::ui
